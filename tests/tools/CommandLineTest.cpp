// The qzpack executable as the maker runs it: its commands, and its failures
// as one line on standard error with a non-zero status and no output file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/TestData.h"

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

  Result Run(const std::string& arguments) const {
    const std::string command = std::string("'") + QZPACK_PATH + "' " + arguments + " >'" +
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
  const std::string sizes = "decoded " + std::to_string(fs::file_size(DEMO_PROGRAM_PATH)) + " bytes, container " +
                            std::to_string(fs::file_size(Path("demo.qz"))) + " bytes";
  EXPECT_NE(test.out.find(sizes), std::string::npos) << test.out;
  ASSERT_EQ(Run("unpack " + Quoted("demo.qz") + " " + Quoted("demo.exe")).status, 0);
  EXPECT_EQ(ReadBytes(Path("demo.exe")), ReadBytes(DEMO_PROGRAM_PATH));
  EXPECT_EQ(Files(), (std::vector<std::string>{"demo.exe", "demo.qz"}));
}

TEST_F(QzpackCommandLine, HelpGoesToStandardOutput) {
  const Result help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("qzpack pack INPUT OUTPUT"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST_F(QzpackCommandLine, RefusesWrongUsage) {
  for (const char* arguments : {"", "pack", "pack in", "pack in out extra", "test", "test a b", "squeeze a b"})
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

TEST_F(QzpackCommandLine, DemoProgramIsMadeByItsGenerator) {
  const std::string command = std::string("'") + MAKE_DEMO_PROGRAM_PATH + "' " + Quoted("made.exe");
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadBytes(Path("made.exe")), ReadBytes(DEMO_PROGRAM_PATH));
}

}  // namespace
