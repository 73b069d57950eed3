// The qzpack executable as the maker runs it: its commands, its limits, and
// its failures as one line on standard error with a non-zero status and no
// output file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/StartedProgram.h"
#include "tests/tools/TestData.h"
#include "tools/qzpack/ContainerCheck.h"
#include "tools/qzpack/Packer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return Bytes(text.begin(), text.end());
}

class QzpackCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qzpack-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // launcher: what runs the tool, such as prlimit with its limits.
  Result Run(const std::string& arguments, const std::string& launcher = "") const {
    const std::string command = launcher + " '" + QZPACK_PATH + "' " + arguments + " >'" +
                                Path("stdout").string() + "' 2>'" + Path("stderr").string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(Path("stdout")), ReadText(Path("stderr"))};
  }

  // A failure: non-zero status, one line on standard error naming the cause.
  void ExpectFailure(const std::string& arguments, int status, const std::string& mentioned) const {
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, status) << arguments;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.rfind("qzpack: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(mentioned), std::string::npos) << result.err;
  }

  // The files of the folder but the captured output, to see nothing was left.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout" && name != "stderr") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Quoted(const std::string& name) const { return "'" + Path(name).string() + "'"; }

  fs::path dir_;
};

TEST_F(QzpackCommandLine, PacksTestsAndUnpacksAProgram) {
  ASSERT_EQ(Run("pack '" DEMO_PROGRAM_PATH "' " + Quoted("demo.qz")).status, 0);
  const Result test = Run("test " + Quoted("demo.qz"));
  EXPECT_EQ(test.status, 0);
  const std::string sizes = "decoded " + std::to_string(fs::file_size(DEMO_PROGRAM_PATH)) +
                            " bytes, container " + std::to_string(fs::file_size(Path("demo.qz"))) + " bytes";
  EXPECT_NE(test.out.find(sizes), std::string::npos) << test.out;
  ASSERT_EQ(Run("unpack " + Quoted("demo.qz") + " " + Quoted("demo.exe")).status, 0);
  EXPECT_EQ(ReadBytes(Path("demo.exe")), ReadBytes(DEMO_PROGRAM_PATH));
  EXPECT_EQ(Files(), (std::vector<std::string>{"demo.exe", "demo.qz"}));
}

TEST_F(QzpackCommandLine, HelpAndVersionGoToStandardOutput) {
  struct Case {
    const char* arguments;
    const char* shown;
  } cases[] = {
      {"--help", "usage: qzpack pack INPUT OUTPUT\n"},
      {"-h", "  --version   output version information and exit\n"},
      {"--version", "qzpack 1.01\nPacks a program file"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, 0) << c.arguments;
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "") << c.arguments;
  }
  EXPECT_EQ(Run("--version").out.rfind("qzpack 1.01\n", 0), 0u);
  ExpectFailure("--version extra", 2, "unknown command \"--version\"");
}

TEST_F(QzpackCommandLine, RefusesWrongUsage) {
  for (const char* arguments :
       {"", "pack", "pack in", "pack in out extra", "test", "test a b", "squeeze a b"})
    ExpectFailure(arguments, 2, "usage: qzpack pack INPUT OUTPUT");
}

TEST_F(QzpackCommandLine, ReportsAMissingInput) {
  ExpectFailure("pack " + Quoted("absent") + " " + Quoted("out.qz"), 1, "absent: No such file or directory");
  ExpectFailure("test " + Quoted("absent"), 1, "absent: No such file or directory");
  EXPECT_TRUE(Files().empty());
}

TEST_F(QzpackCommandLine, ReportsAnUnwritableOutput) {
  WriteBytes(Path("in"), Bytes(1000, 7));
  ExpectFailure("pack " + Quoted("in") + " " + Quoted("no-folder/out.qz"), 1, "no-folder/out.qz");
  fs::create_directory(Path("folder"));
  ExpectFailure("pack " + Quoted("in") + " " + Quoted("folder"), 1, "cannot write");
  EXPECT_EQ(Files(), (std::vector<std::string>{"folder", "in"}));
}

TEST_F(QzpackCommandLine, RefusesAnInputTheSizeFieldCannotHold) {
  std::ofstream(Path("big")).close();
  fs::resize_file(Path("big"), 16777216);
  WriteBytes(Path("out.qz"), Bytes{1, 2, 3});
  ExpectFailure("pack " + Quoted("big") + " " + Quoted("out.qz"), 1, "16,777,216 bytes or more are refused");
  EXPECT_EQ(ReadBytes(Path("out.qz")), (Bytes{1, 2, 3}));  // the old output stays as it was
  EXPECT_EQ(Files(), (std::vector<std::string>{"big", "out.qz"}));
}

TEST_F(QzpackCommandLine, RefusesAnInputWhoseStreamOutgrowsTheEncodedSizeField) {
  // Incompressible: nine bytes for every eight, 16.8 MB for 14.95 MB.
  WriteBytes(Path("noise"), qzpack_test::RandomBytes(14950000, 11));
  ExpectFailure("pack " + Quoted("noise") + " " + Quoted("noise.qz"), 1, "24-bit encoded-size field");
  EXPECT_EQ(Files(), (std::vector<std::string>{"noise"}));
}

// The tool packs a file where it reads it, behind the window's zeros; a
// pipe's bytes arrive in rounds that each take more memory. Either way the
// container is the one packed from the same bytes in memory. The data opens
// with zeros, which match the window's, and is long enough for several
// rounds of the pipe.
TEST_F(QzpackCommandLine, PacksAFileOrAPipeAsTheSameBytesInMemory) {
  Bytes data(1000, 0);
  const Bytes random = qzpack_test::RandomBytes(400000, 13, 16);
  data.insert(data.end(), random.begin(), random.end());
  WriteBytes(Path("in"), data);
  const struct {
    const char* name;
    std::string launcher, input;
  } cases[] = {{"file", "", Quoted("in")}, {"pipe", "cat " + Quoted("in") + " |", "/dev/stdin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run("pack " + c.input + " " + Quoted("out.qz"), c.launcher).status, 0);
    EXPECT_EQ(ReadBytes(Path("out.qz")), qzpack::PackContainer(data));
  }
}

// The limit on a user's processes and threads counts those of the real
// user and does not bind root: as root the tool runs as nobody, in a folder
// that nobody may write.
std::string WithProcessLimit(unsigned processes) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's leak check at exit starts a thread of its own, which
  // the limit refuses.
  const std::string limit = "ASAN_OPTIONS=detect_leaks=0 prlimit --nproc=" + std::to_string(processes);
#else
  const std::string limit = "prlimit --nproc=" + std::to_string(processes);
#endif
  return geteuid() == 0 ? limit + " setpriv --reuid=nobody --regid=nogroup --clear-groups" : limit;
}

TEST_F(QzpackCommandLine, PacksTheSameWhereFewThreadsCanStart) {
  fs::permissions(dir_, fs::perms::all);
  const std::string input = "'" + std::string(qzpack_test::kMingwDll) + "' ";
  ASSERT_EQ(Run("pack " + input + Quoted("free.qz")).status, 0);
  for (const unsigned processes : {1u, 2u, 3u, 15u}) {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    const Result limited = Run("pack " + input + Quoted("limited.qz"), WithProcessLimit(processes));
    EXPECT_EQ(limited.status, 0);
    EXPECT_EQ(limited.err, "");
    EXPECT_EQ(ReadBytes(Path("limited.qz")), ReadBytes(Path("free.qz")));
  }
}

// Address space for the tool and the input, not for the packer's tables
// (eight bytes a position), nor, lower still, for reading the input.
TEST_F(QzpackCommandLine, SaysWhenMemoryIsShort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory takes more address space than any limit here";
#endif
  WriteBytes(Path("in"), qzpack_test::RandomBytes(4000000, 12));
  const Result packing = Run("pack " + Quoted("in") + " " + Quoted("out.qz"), "prlimit --as=30000000");
  EXPECT_EQ(packing.status, 1);
  const std::string said =
      "qzpack: " + Path("in").string() + ": not enough memory: packing 4,000,000 bytes takes ";
  ASSERT_EQ(packing.err.rfind(said, 0), 0u) << packing.err;
  std::string needed = packing.err.substr(said.size(), packing.err.find(" bytes more\n") - said.size());
  std::erase(needed, ',');
  EXPECT_GT(std::stoull(needed), 8ull * 4000000) << packing.err;
  const Result reading = Run("pack " + Quoted("in") + " " + Quoted("out.qz"), "prlimit --as=6000000");
  EXPECT_EQ(reading.err,
            "qzpack: cannot read " + Path("in").string() + ": not enough memory for 4,000,001 bytes\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"in"}));
}

TEST_F(QzpackCommandLine, RejectsDamagedContainers) {
  ASSERT_EQ(Run("pack '" DEMO_PROGRAM_PATH "' " + Quoted("good.qz")).status, 0);
  const Bytes good = ReadBytes(Path("good.qz"));
  Bytes wrongSignature = good;
  wrongSignature[0] = 'X';
  Bytes cut(good.begin(), good.begin() + good.size() / 2);
  Bytes cutAndRelabelled = cut;
  const std::size_t following = cut.size() - 8;
  for (int i = 0; i < 3; ++i) cutAndRelabelled[5 + i] = static_cast<std::uint8_t>(following >> (8 * i));
  const struct {
    const char* name;
    Bytes bytes;
    const char* mentioned;
  } cases[] = {{"header.qz", Bytes(good.begin(), good.begin() + 5), "shorter than its 8-byte header"},
               {"signature.qz", wrongSignature, "does not start with \"QZ\""},
               {"cut.qz", cut, "encoded-size field says"},
               {"stream.qz", cutAndRelabelled, "stream ends before"}};
  for (const auto& damaged : cases) {
    WriteBytes(Path(damaged.name), damaged.bytes);
    ExpectFailure("test " + Quoted(damaged.name), 1, std::string(damaged.name) + ": the ");
    ExpectFailure("unpack " + Quoted(damaged.name) + " " + Quoted("out.exe"), 1, damaged.mentioned);
    EXPECT_FALSE(fs::exists(Path("out.exe")));
  }
}

// Containers the updater still decodes, to a program of the wrong length or
// with bytes nobody reads: test refuses them naming why; unpack writes what
// the updater would and warns.
TEST_F(QzpackCommandLine, TestRefusesWhatUnpackWritesAsTheUpdaterWould) {
  ASSERT_EQ(Run("pack '" DEMO_PROGRAM_PATH "' " + Quoted("good.qz")).status, 0);
  const Bytes good = ReadBytes(Path("good.qz"));
  const Bytes program = ReadBytes(DEMO_PROGRAM_PATH);
  const auto field = [](Bytes bytes, std::size_t offset, std::size_t value) {
    for (int i = 0; i < 3; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
  };
  Bytes trailing = good;
  trailing.insert(trailing.end(), 5, 0);
  const struct {
    const char* name;
    Bytes bytes;
    std::size_t written;  // the program's first bytes the updater writes
    const char* mentioned;
  } cases[] = {
      {"declares-1000.qz", field(good, 2, 1000), 1000, "the decoded-size field does not match the stream"},
      {"declares-less.qz", field(good, 2, program.size() - 5000), program.size() - 5000, "uses"},
      {"trailing.qz", field(trailing, 5, trailing.size() - 8), program.size(), "uses"},
      {"uncounted.qz", trailing, program.size(), "encoded-size field says"},
      {"overcounted.qz", field(good, 5, good.size() - 7), program.size(), "encoded-size field says"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(c.name), c.bytes);
    ExpectFailure("test " + Quoted(c.name), 1,
                  std::string(c.name) + ": " + qzpack::ContainerProblem(c.bytes));
    const Result result = Run("unpack " + Quoted(c.name) + " " + Quoted("out.exe"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "qzpack: warning: " + Path(c.name).string() + ": " + qzpack::ContainerProblem(c.bytes) + "\n");
    EXPECT_NE(result.err.find(c.mentioned), std::string::npos) << result.err;
    EXPECT_EQ(ReadBytes(Path("out.exe")), Bytes(program.begin(), program.begin() + c.written));
  }
}

// No valid input is longer than the 24-bit fields allow; a longer or endless
// file is refused after one byte past that limit.
constexpr std::size_t kLargestInput = 16777215, kLargestContainer = 8 + 16777215;

TEST_F(QzpackCommandLine, RefusesInputsLongerThanAnyValidOne) {
  std::ofstream(Path("longest.qz")).close();
  fs::resize_file(Path("longest.qz"), kLargestContainer);
  std::ofstream(Path("longer.qz")).close();
  fs::resize_file(Path("longer.qz"), kLargestContainer + 1);
  const std::string tooLong = "16,777,224 bytes or more are refused";
  const struct {
    std::string arguments;
    std::string mentioned;
  } cases[] = {
      {"test /dev/zero",
       "cannot read /dev/zero: a container is its 8-byte header and at most the 16,777,215 bytes"},
      {"test /dev/zero", tooLong},
      {"unpack /dev/zero " + Quoted("out"), tooLong},
      {"pack /dev/zero " + Quoted("out"), "16,777,216 bytes or more are refused"},
      {"test " + Quoted("longer.qz"), tooLong},
      {"test " + Quoted("longest.qz"), "does not start with \"QZ\""},  // read whole, refused for its bytes
  };
  for (const auto& c : cases) ExpectFailure(c.arguments, 1, c.mentioned);
  EXPECT_EQ(Files(), (std::vector<std::string>{"longer.qz", "longest.qz"}));
}

// What a command takes from an endless pipe: the writer counts what it got
// in until the reader closed, which is what the reader read plus at most
// what the pipe held.
struct Fed {
  std::size_t written;
  std::size_t pipeCapacity;
  int status;
};

Fed FeedZeros(const std::string& command, std::size_t most) {
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return {0, 0, -1};
  test_support::Program program(QZPACK_PATH, {command, "/dev/stdin"});
  if (command != "test") program.arguments.push_back("/dev/null");
  program.input = pipe[0];
  test_support::StartedProgram qzpack(program);
  close(pipe[0]);
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const std::vector<char> zeros(65536, 0);
  std::size_t written = 0;
  ssize_t put;
  while (written < most && (put = write(pipe[1], zeros.data(), std::min(zeros.size(), most - written))) > 0)
    written += static_cast<std::size_t>(put);
  const auto capacity = static_cast<std::size_t>(fcntl(pipe[1], F_GETPIPE_SZ));
  close(pipe[1]);
  sigaction(SIGPIPE, &old, nullptr);
  return {written, capacity, qzpack.Wait().exitCode};
}

TEST_F(QzpackCommandLine, ReadsOneBytePastTheLimitFromAnEndlessPipe) {
  const struct {
    const char* command;
    std::size_t largest;
  } cases[] = {{"test", kLargestContainer}, {"unpack", kLargestContainer}, {"pack", kLargestInput}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::size_t offered = c.largest + (64 << 20);
    const Fed fed = FeedZeros(c.command, offered);
    EXPECT_EQ(fed.status, 1);
    EXPECT_GT(fed.written, c.largest);
    EXPECT_LE(fed.written, c.largest + 1 + fed.pipeCapacity);
  }
}

TEST_F(QzpackCommandLine, DemoProgramIsMadeByItsGenerator) {
  const std::string command = std::string("'") + MAKE_DEMO_PROGRAM_PATH + "' " + Quoted("made.exe");
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadBytes(Path("made.exe")), ReadBytes(DEMO_PROGRAM_PATH));
}

}  // namespace
