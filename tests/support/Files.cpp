/*
 * Wraps file and folder calls for tests and turns their failures into exceptions through
 * ThrowSystemError. The byte versions convert and go through the string versions, so both report
 * errors alike. MakeChain works from one folder descriptor to the next instead of by full path.
 */
#include "tests/support/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tests/support/SystemError.h"

namespace test_support {

void MakeFolders(const std::string& path) {
  // Starting at 1 skips a leading slash: "/a/b" makes "/a", then, with end at npos, the whole
  // "/a/b". Folders that exist already are passed over.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) ThrowSystemError("mkdir " + prefix);
    if (end == std::string::npos) return;
  }
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails only then.
  file.close();
  if (!file) ThrowSystemError("write " + path);
}

void WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  WriteFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) ThrowSystemError("read " + path);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

unsigned ModeOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) ThrowSystemError("stat " + path);
  // Drops the file type and keeps the permission bits with setuid, setgid and sticky.
  return info.st_mode & 07777;
}

std::string MakeChain(const std::string& folder, const std::string& name, int levels,
                      const std::string& leafFile) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowSystemError("open " + folder);
  // Each level is made and entered through its parent's descriptor, so the
  // path never has to be resolved whole.
  const auto fail = [&fd](const std::string& what) {
    // close may overwrite errno, which still has to describe the call that failed.
    const int error = errno;
    ::close(fd);
    errno = error;
    ThrowSystemError(what);
  };
  std::string path = folder;
  for (int i = 0; i < levels; ++i) {
    if (::mkdirat(fd, name.c_str(), 0755) != 0) fail("mkdirat " + name);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) fail("openat " + name);
    ::close(fd);
    fd = next;
    // Built only as text for the caller and never handed to the system here, so its length does
    // not matter.
    path += "/" + name;
  }
  if (!leafFile.empty()) {
    const int file = ::openat(fd, leafFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) fail("create " + leafFile);
    ::close(file);
  }
  ::close(fd);
  return path;
}

}  // namespace test_support
