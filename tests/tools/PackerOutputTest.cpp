// Where the packer writes its output: through a new file of its own, never
// through a name another user may have planted, straight into an output
// that is no regular file, and whole when two packs race for one output.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class PackerOutput : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qzpack-output-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    WriteText(Path("a.bin"), std::string(300000, 'a') + "first input");
    WriteText(Path("b.bin"), std::string(200000, 'b') + "second input");
    ASSERT_EQ(Shell(Pack("a.bin", "a.qz")), 0);
    ASSERT_EQ(Shell(Pack("b.bin", "b.qz")), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }
  std::string Pack(const std::string& input, const std::string& output) const {
    return std::string("'") + QZPACK_PATH + "' pack '" + Path(input).string() + "' '" +
           (output.starts_with('/') ? output : Path(output).string()) + "'";
  }
  static int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(PackerOutput, NamesBesideTheOutputAreNeitherFollowedNorDestroyed) {
  // A link planted where a fixed work name would be, and a user's own file
  // of such a name.
  WriteText(Path("victim"), "not the packer's");
  fs::create_symlink(Path("victim"), Path("out.qz.partial"));
  WriteText(Path("data.partial"), "the user's own");
  ASSERT_EQ(Shell(Pack("a.bin", "out.qz")), 0);
  ASSERT_EQ(Shell(Pack("a.bin", "data")), 0);
  EXPECT_EQ(ReadText(Path("out.qz")), ReadText(Path("a.qz")));
  EXPECT_EQ(ReadText(Path("data")), ReadText(Path("a.qz")));
  EXPECT_EQ(ReadText(Path("victim")), "not the packer's");
  EXPECT_TRUE(fs::is_symlink(Path("out.qz.partial")));
  EXPECT_EQ(ReadText(Path("data.partial")), "the user's own");
}

TEST_F(PackerOutput, AnOutputThatIsNoRegularFileIsWrittenInto) {
  // Standard output into a pipe, and a FIFO with a reader: the bytes go
  // through, and the FIFO stays a FIFO. As root the pack runs with a /dev of
  // its own, so a packer that replaced its output would not break the
  // machine's /dev/stdout.
  std::string toStdout = Pack("a.bin", "/dev/stdout");
  if (geteuid() == 0)
    toStdout =
        "unshare --mount --propagation private sh -c \"mount -t tmpfs packer-dev /dev && "
        "ln -s /proc/self/fd/1 /dev/stdout && " +
        toStdout + "\"";
  ASSERT_EQ(Shell(toStdout + " | cat >'" + Path("piped").string() + "'"), 0);
  EXPECT_EQ(ReadText(Path("piped")), ReadText(Path("a.qz")));

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadText(Path("fifo")); });
  EXPECT_EQ(Shell(Pack("a.bin", "fifo")), 0);
  reader.join();
  EXPECT_EQ(received, ReadText(Path("a.qz")));
  struct stat info {};
  ASSERT_EQ(lstat(Path("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(PackerOutput, TwoPacksToOneOutputLeaveOneWholeContainer) {
  const std::string first = ReadText(Path("a.qz"));
  const std::string second = ReadText(Path("b.qz"));
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Shell(Pack("a.bin", "race.qz") + " & " + Pack("b.bin", "race.qz") + " & wait"), 0);
    const std::string result = ReadText(Path("race.qz"));
    EXPECT_TRUE(result == first || result == second) << result.size() << " bytes";
  }
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".race.qz.")) << entry.path();
}

// Root packing into a user's folder writes there as that user: the output
// is the user's, and a link the user put in its place leads nowhere the
// user could not write.
TEST_F(PackerOutput, RootPackingIntoAUsersFolderWritesAsThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act for a user";
  const passwd* user = getpwnam("nobody");
  ASSERT_NE(user, nullptr);
  const fs::path folder = Path("users");
  fs::create_directory(folder);
  ASSERT_EQ(chown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
  WriteText(Path("roots"), "root's own");
  fs::create_symlink(Path("roots"), folder / "linked.qz");

  ASSERT_EQ(Shell(Pack("a.bin", "users/out.qz")), 0);
  EXPECT_EQ(ReadText(folder / "out.qz"), ReadText(Path("a.qz")));
  struct stat info {};
  ASSERT_EQ(stat((folder / "out.qz").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, user->pw_uid);
  EXPECT_EQ(info.st_gid, user->pw_gid);
  EXPECT_NE(Shell(Pack("a.bin", "users/linked.qz") + " 2>/dev/null"), 0);
  EXPECT_EQ(ReadText(Path("roots")), "root's own");
}

}  // namespace
