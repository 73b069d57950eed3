// Writes a program file of pseudo-random bytes and a container that holds
// it, encoded as literals only (flag byte 0, eight bytes, the last group
// padded with zeros): a payload for the fault-injection tests that does not
// depend on the packer.
//   make_test_container <size> <seed> <file out> <container out>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: make_test_container <size> <seed> <file out> <container out>\n";
    return 2;
  }
  const std::size_t size = std::stoul(argv[1]);
  std::uint64_t state = std::stoull(argv[2]) | 1;
  std::vector<char> file(size);
  for (char& byte : file) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state >> 24);
  }

  const std::size_t groups = size == 0 ? 1 : (size + 7) / 8;
  const std::size_t encoded = groups * 9;
  std::vector<char> container = {'Q', 'Z'};
  for (std::size_t field : {size, encoded})
    for (int shift = 0; shift < 24; shift += 8) container.push_back(static_cast<char>(field >> shift));
  for (std::size_t group = 0; group < groups; ++group) {
    container.push_back(0);
    for (std::size_t i = group * 8; i < group * 8 + 8; ++i) container.push_back(i < size ? file[i] : 0);
  }

  std::ofstream(argv[3], std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  std::ofstream(argv[4], std::ios::binary)
      .write(container.data(), static_cast<std::streamsize>(container.size()));
  return 0;
}
