// Opening a path of any length: the kernel refuses paths of PATH_MAX bytes or
// more, which a deep folder walk builds, so those are opened piece by piece
// with openat.
#pragma once

#include <string>
#include <string_view>

namespace platform::linux_fs {

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

// open(2) of path with flags (O_CLOEXEC is added). A path of PATH_MAX bytes
// or more is opened as a chain of folders, each piece shorter than PATH_MAX,
// holding at most two descriptors at a time. Sets errno and returns an
// invalid descriptor on failure.
UniqueFd OpenPath(const std::string& path, int flags);

// Splits path into the folder that holds its last component and that
// component: "/a/b" gives "/a" and "b", "/b" gives "/" and "b", "b" gives "."
// and "b". Doubled separators are kept as they are.
struct PathSplit {
  std::string folder;
  std::string name;
};
PathSplit SplitLastComponent(std::string_view path);

}  // namespace platform::linux_fs
