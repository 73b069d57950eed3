/*
 * Makes a fresh directory for each object and deletes the tree below it when the object goes.
 * MakeChain and RemoveTree step one level at a time from an open descriptor, so the length of the
 * full path does not limit them. A failed step is mostly thrown as a runtime_error with errno's
 * text, which the destructor swallows.
 */
#include "tests/location/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace location_test {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The entries of the folder behind fd, except "." and "..", as (name, is a folder).
std::vector<std::pair<std::string, bool>> Entries(int fd) {
  // Opens "." anew because closedir closes the descriptor given to fdopendir, and the caller still
  // needs fd. A dup would also share fd's read position.
  int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
  if (dir == nullptr) Fail("list for removal");
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // A link to a folder counts as no folder here, so RemoveTree unlinks the link and does not
    // descend into its target.
    bool folder = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    entries.emplace_back(name, folder);
  }
  ::closedir(dir);
  return entries;
}

}  // namespace

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so pattern holds the
  // real name afterwards.
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/location-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  // Readable by others, so a test can look at it as another user.
  ::chmod(pattern.c_str(), 0755);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  try {
    RemoveTree(path_);
  } catch (const std::exception&) {
    // A folder left behind in the temporary area does no harm to the result.
  }
}

void MakeFolders(const std::string& path) {
  // Starting at 1 skips the leading slash, which would give an empty prefix. "/tmp/a/b" makes
  // "/tmp", "/tmp/a", then the whole path once find returns npos.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string prefix = path.substr(0, end);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir " + prefix);
    if (end == std::string::npos) return;
  }
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string MakeChain(const std::string& folder, const std::string& name, int levels, const std::string& leafFile) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("open " + folder);
  std::string path = folder;
  for (int i = 0; i < levels; ++i) {
    if (::mkdirat(fd, name.c_str(), 0755) != 0) Fail("mkdirat");
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) Fail("openat");
    fd = next;
    path += "/" + name;
  }
  if (!leafFile.empty()) {
    int file = ::openat(fd, leafFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) Fail("create " + leafFile);
    ::close(file);
  }
  ::close(fd);
  return path;
}

void RemoveTree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    // With these flags the open fails on a plain file or a link, which is then removed itself.
    if (::unlink(path.c_str()) == 0) return;
    Fail("open " + path);
  }
  // Descend into the first subfolder until a folder holds none, empty it,
  // climb back through "..", remove it, and go on from its parent.
  std::vector<std::string> names;  // the folders descended into, outermost first
  for (;;) {
    std::string subfolder;
    for (const auto& [name, isFolder] : Entries(fd)) {
      if (isFolder) {
        subfolder = name;
        break;
      }
      // Files listed before the first subfolder go now, the others when the climb comes back and
      // lists this folder again.
      if (::unlinkat(fd, name.c_str(), 0) != 0) Fail("unlink " + name);
    }
    if (!subfolder.empty()) {
      int next = ::openat(fd, subfolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) Fail("open " + subfolder);
      ::close(fd);
      fd = next;
      names.push_back(subfolder);
      continue;
    }
    if (names.empty()) break;
    int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (parent < 0) Fail("open ..");
    fd = parent;
    // A folder can only be removed from its parent, and only once empty, hence the climb first.
    if (::unlinkat(fd, names.back().c_str(), AT_REMOVEDIR) != 0) Fail("rmdir " + names.back());
    names.pop_back();
  }
  ::close(fd);
  if (::rmdir(path.c_str()) != 0) Fail("rmdir " + path);
}

}  // namespace location_test
