// updater_digest PROGRAM DIGEST: writes the 16-byte digest of the program
// file PROGRAM (payload/ProgramDigest.h) as the file DIGEST, for the build
// to link in beside the container. Runs on the build machine.
#include <cstdio>
#include <fstream>
#include <vector>

#include "payload/ProgramDigest.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: updater_digest PROGRAM DIGEST\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> program(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(program.data()), static_cast<std::streamsize>(program.size()))) {
    std::fprintf(stderr, "updater_digest: cannot read %s\n", argv[1]);
    return 1;
  }
  const payload::Digest digest = payload::DigestOf(program.data(), program.size());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "updater_digest: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
