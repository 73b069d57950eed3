// Writes the fixture containers of Fixtures.h, and the digests of the two
// that decode, into the folder given as the only argument.
#include <fstream>
#include <iostream>
#include <string>

#include "payload/ProgramDigest.h"
#include "tests/payload/Fixtures.h"

using payload::testing::Bytes;

namespace {

// Takes both Bytes and the digest, which share data() and size().
template <typename Container>
bool Write(const std::string& path, const Container& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: payload_make_fixtures <folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  // The tests regenerate these bytes with the same call, so the linked container and their
  // expectation agree.
  const Bytes decoded = payload::testing::FixtureProgram();
  const Bytes program = payload::testing::PackForTest(decoded);
  Bytes badSignature = program;
  badSignature[1] = 'X';
  // The header still declares the full size while half the container is gone.
  const Bytes truncated(program.begin(), program.begin() + program.size() / 2);
  // One literal is needed although no byte is declared, because the decoder reads a group even for
  // size 0.
  const Bytes empty = payload::testing::StreamBuilder().Literal('x').Finish(0);
  // The first failed write ends the chain and leads to exit code 1; a wrong argument count gives
  // 2.
  const bool written = Write(folder + "/program.qz", program) && Write(folder + "/empty.qz", empty) &&
                       Write(folder + "/badsig.qz", badSignature) &&
                       Write(folder + "/truncated.qz", truncated) &&
                       Write(folder + "/program.digest", payload::DigestOf(decoded.data(), decoded.size())) &&
                       Write(folder + "/empty.digest", payload::DigestOf(nullptr, 0));
  if (!written) std::cerr << "payload_make_fixtures: cannot write into " << folder << "\n";
  return written ? 0 : 1;
}
