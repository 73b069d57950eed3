// qzpack: the maker's tool that packs a program file into the updater's
// payload container, unpacks a container with the updater's own decoder,
// and checks one.
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "payload/Container.h"
#include "platform/Exception.h"
#include "tools/qzpack/ContainerCheck.h"
#include "tools/qzpack/FileIo.h"
#include "tools/qzpack/MatchFinder.h"
#include "tools/qzpack/Packer.h"

namespace {

constexpr char kUsage[] =
    "usage: qzpack pack INPUT OUTPUT | qzpack unpack CONTAINER OUTPUT | qzpack test CONTAINER";

constexpr char kHelp[] =
    "usage: qzpack pack INPUT OUTPUT\n"
    "       qzpack unpack CONTAINER OUTPUT\n"
    "       qzpack test CONTAINER\n"
    "\n"
    "pack    packs INPUT (less than 16,777,216 bytes) into the smallest container\n"
    "        the format can express and writes it as OUTPUT\n"
    "unpack  writes as OUTPUT exactly what the updater writes from CONTAINER,\n"
    "        decoded by its own decoder, and warns when the check of test fails\n"
    "test    checks CONTAINER (its signature, that its encoded-size field counts the\n"
    "        bytes after the header, and that decoding its declared size uses up\n"
    "        exactly those bytes) and prints its decoded size, its size and the ratio\n"
    "\n"
    "A regular output file is written beside its name and renamed into place when\n"
    "complete; any other output (a device, a pipe) is written into directly.\n"
    "Exit status: 0 on success, 1 when a file or container fails, 2 on a usage error.\n"
    "\n"
    "  -h, --help  display this help and exit\n"
    "  --version   output version information and exit\n";

constexpr char kVersion[] =
    "qzpack " UPDATER_VERSION
    "\n"
    "Packs a program file into the Luvanela updater's payload container, and unpacks and checks one.\n";

// The most each command reads: a longer input cannot be valid, and reading
// stops one byte past the limit, so that a device or a pipe without end is
// refused early.
static_assert(payload::kMaxFieldValue == 16777215, "the texts below give the limits in figures");
constexpr std::size_t kLargestInput = payload::kMaxFieldValue;
constexpr char kContainerRefusal[] =
    "a container is its 8-byte header and at most the 16,777,215 bytes its 24-bit encoded-size field counts, "
    "so files of 16,777,224 bytes or more are refused";

// Failures that are about the data rather than the file itself carry the
// file's name in front.
template <typename Work>
auto About(const std::string& path, Work work) {
  try {
    return work();
  } catch (const platform::Exception& error) {
    throw platform::Exception(path + ": " + error.what());
  }
}

qzpack::FileBytes ReadContainer(const std::string& path) {
  return qzpack::ReadWholeFile(path, qzpack::kLargestContainer, kContainerRefusal);
}

void Pack(const std::string& input, const std::string& output) {
  qzpack::FileBytes data =
      qzpack::ReadWholeFile(input, kLargestInput, qzpack::InputRefusal(), qzpack::SearchText::kMargins);
  qzpack::WriteFileAtomically(output, About(input, [&] { return qzpack::PackContainer(std::move(data)); }));
}

// Writes what the updater would, even from a container that fails the check,
// so that the maker can see what a damaged container ships.
void Unpack(const std::string& input, const std::string& output) {
  const qzpack::FileBytes read = ReadContainer(input);
  const std::span<const std::uint8_t> container = read.Bytes();
  // Every container the updater refuses fails the check, which names why.
  const std::string problem = qzpack::ContainerProblem(container);
  std::vector<std::uint8_t> decoded;
  try {
    decoded = qzpack::DecodeLikeTheUpdater(container);
  } catch (const qzpack::ContainerDamaged& refused) {
    throw platform::Exception(input + ": " + problem + "; " + refused.what());
  }
  if (!problem.empty()) std::fprintf(stderr, "qzpack: warning: %s: %s\n", input.c_str(), problem.c_str());
  qzpack::WriteFileAtomically(output, decoded);
}

void Test(const std::string& input) {
  const qzpack::FileBytes read = ReadContainer(input);
  const std::span<const std::uint8_t> container = read.Bytes();
  const std::size_t decoded = About(input, [&] { return qzpack::CheckAndDecode(container); }).size();
  std::printf("%s: OK, decoded %zu bytes, container %zu bytes, ratio ", input.c_str(), decoded,
              container.size());
  if (decoded == 0)
    std::puts("-");
  else
    std::printf("%.4f\n", static_cast<double>(container.size()) / static_cast<double>(decoded));
}

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "qzpack: %s; %s\n", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    return std::fputs(kHelp, stdout) < 0 ? 1 : 0;
  if (args.size() == 1 && args[0] == "--version") return std::fputs(kVersion, stdout) < 0 ? 1 : 0;
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  const std::size_t expected = command == "test" ? 2 : 3;
  if (command != "pack" && command != "unpack" && command != "test")
    return UsageError("unknown command \"" + command + "\"");
  if (args.size() != expected) return UsageError("wrong number of arguments for " + command);
  try {
    if (command == "pack") Pack(args[1], args[2]);
    if (command == "unpack") Unpack(args[1], args[2]);
    if (command == "test") Test(args[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qzpack: %s\n", error.what());
    return 1;
  }
  return 0;
}
