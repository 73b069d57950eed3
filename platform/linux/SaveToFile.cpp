// Stands in for the class library's TMemoryStream.SaveToFile on POSIX. The
// file is replaced atomically: the contents go to a new hidden file beside it,
// are flushed to the disk, and the new file is renamed over the old one, so a
// full disk or a crash leaves either the old file or the new one, never a
// truncated mix. What users rely on is kept: a target that cannot be opened
// for writing (read-only, immutable) still fails, the replaced file keeps the
// old one's permission bits, and a symbolic link keeps pointing at the file
// that is replaced.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/Streams.h"
#include "platform/linux/DurableWrite.h"

namespace platform {
namespace {

// The file a path names once symbolic links are followed; the path itself
// when it is no link (or does not exist yet).
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0 || length == static_cast<ssize_t>(sizeof buffer)) return path;
    std::string target(buffer, static_cast<std::size_t>(length));
    const auto slash = path.rfind('/');
    path = target.front() == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Closes a descriptor and removes the new file unless it was renamed into place.
class NewFile {
 public:
  NewFile(const std::string& path, int fd) : path_(path), fd_(fd) {}
  ~NewFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
  int fd_;
};

constexpr char kNewFileSuffix[] = ".new";

// The hidden name of a new file for target: "." + name + "." + number + ".new".
std::string NewFilePrefix(const std::string& target) { return "." + NameOf(target) + "."; }

bool IsNewFileName(const std::string& name, const std::string& prefix) {
  const std::size_t suffixLength = sizeof kNewFileSuffix - 1;
  if (name.size() <= prefix.size() + suffixLength || !name.starts_with(prefix) || !name.ends_with(kNewFileSuffix))
    return false;
  const std::string_view number(name.data() + prefix.size(), name.size() - prefix.size() - suffixLength);
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// A save killed before its rename leaves its new file behind; the next save of
// the same target clears them. Only one copy of the program runs at a time,
// so no other save can be using one.
void RemoveAbandonedNewFiles(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = NewFilePrefix(target);
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    if (IsNewFileName(entry->d_name, prefix)) unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

// Creates the new file beside target with a hidden name that is never the
// target's and never an existing file's.
NewFile CreateBeside(const std::string& target, mode_t mode) {
  const std::string prefix =
      (target.find('/') == std::string::npos ? std::string() : FolderOf(target) + "/") + NewFilePrefix(target);
  std::random_device seed;
  std::mt19937_64 random(static_cast<std::uint64_t>(seed()) << 32 | seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = prefix + std::to_string(random() % 1000000000000ULL) + kNewFileSuffix;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return NewFile(path, fd);
    if (errno != EEXIST) break;
  }
  return NewFile(std::string(), -1);
}

}  // namespace

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  const std::string target = FollowLinks(fileName);
  // A chain of links that never ends in a file cannot be opened either.
  if (struct stat link; lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    throw Exception(Format(SFCreateError, fileName));

  // An existing target must be one the user may open for writing, as when it
  // was written in place; rename alone would replace even a read-only file.
  mode_t mode = 0666;  // a new file: the usual mode less the umask
  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists) {
    const int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) throw Exception(Format(SFCreateError, fileName));
    close(probe);
    mode = existing.st_mode & 07777;
  }

  RemoveAbandonedNewFiles(target);
  NewFile file = CreateBeside(target, mode);
  if (file.fd() < 0) throw Exception(Format(SFCreateError, fileName));
  // fchmod, not the create mode, so the umask does not narrow the old bits.
  if (exists && fchmod(file.fd(), mode) != 0) throw Exception(Format(SFCreateError, fileName));

  if (!linux_fs::WriteAll(file.fd(), data_, size_) || fsync(file.fd()) != 0 || !file.Close())
    throw Exception(SWriteError);
  if (rename(file.path().c_str(), target.c_str()) != 0) throw Exception(Format(SFCreateError, fileName));
  file.Keep();
  linux_fs::FlushFolder(FolderOf(target));
}

}  // namespace platform
