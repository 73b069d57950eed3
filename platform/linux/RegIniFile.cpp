// Stands in for the registry below the current user on Linux: the key
// "Software\<Name>" is the INI file $XDG_CONFIG_HOME/<Name>.ini (default
// ~/.config/<Name>.ini), its subkeys are sections and its string values are
// entries (IniText.h gives the text form). As the key is created on every
// use, a read creates the file, empty, when it is missing. A write replaces
// the file whole (platform/ReplaceFile.h: a link is followed, owner, group
// and mode are kept) while holding an flock on <Name>.ini.lock, so writers
// from several programs are serialised and a crash never leaves a torn file;
// readers need no lock.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/ReplaceFile.h"
#include "platform/linux/IniText.h"
#include "platform/linux/PathOpen.h"

namespace platform {

namespace {

using linux_fs::UniqueFd;

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_dir;
  }
  return {};
}

// $XDG_CONFIG_HOME when it is an absolute path, ~/.config otherwise.
std::string ConfigFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
    return config;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

// The file of a key path such as "Software\Morvane": its last component.
std::string StoreFileName(const std::string& keyPath) {
  std::size_t slash = keyPath.rfind('\\');
  return keyPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".ini";
}

// A folder or file made for the store belongs to the owner of the folder it
// is made in, where the process may arrange that: a run as root with the
// user's HOME must not leave the user a store of root's.
void GiveToFolderOwner(int fd, const struct stat& folder) {
  if (folder.st_uid == ::geteuid()) return;
  [[maybe_unused]] const bool given =
      ::fchown(fd, folder.st_uid, folder.st_gid) == 0;  // else it stays the process's
}

// Creates folder and its missing parents (private to the user, as the
// configuration folder should be); true when it exists afterwards.
bool EnsureFolder(const std::string& folder) {
  if (folder.empty()) return false;
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    std::string prefix = folder.substr(0, end);
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      struct stat parent;
      UniqueFd made(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.Valid() && ::stat(linux_fs::SplitLastComponent(prefix).folder.c_str(), &parent) == 0)
        GiveToFolderOwner(made.Get(), parent);
    } else if (errno != EEXIST) {
      return false;
    }
    if (end == std::string::npos) break;
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A store larger than this is no store of this program's: it reads as
// unreadable, and memory stays bounded whatever the file holds.
constexpr std::size_t kMaxStoreSize = 1 << 20;

// The whole content behind fd, or nullopt when it cannot be read or holds
// more than kMaxStoreSize bytes.
std::optional<std::string> ReadAll(int fd, std::size_t sizeHint) {
  std::string text;
  text.reserve(std::min(sizeHint, kMaxStoreSize) + 1);
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    if (text.size() + static_cast<std::size_t>(got) > kMaxStoreSize) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

[[noreturn]] void Fail(const char* pattern, const std::string& name) {
  throw Exception(Format(pattern, name));
}

// The store file of one key, and the lock that serialises its writers.
struct StoreFile {
  std::string folder;
  std::string name;
  std::string path;

  explicit StoreFile(const std::string& keyPath)
      : folder(ConfigFolder()), name(StoreFileName(keyPath)), path(folder + "/" + name) {}

  // Opens the file at path, creating it (O_EXCL, for the folder's owner)
  // when it is missing. A link to a file that does not exist is left as it
  // is: no descriptor, errno ENOENT.
  UniqueFd OpenOrCreate(const std::string& file, int flags) const {
    for (;;) {
      UniqueFd fd(::open(file.c_str(), flags | O_NOCTTY | O_CLOEXEC));
      if (fd.Valid() || errno != ENOENT) return fd;
      fd = UniqueFd(::open(file.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
      if (fd.Valid()) {
        struct stat parent;
        if (::stat(folder.c_str(), &parent) == 0) GiveToFolderOwner(fd.Get(), parent);
        return fd;
      }
      if (errno != EEXIST) return fd;
      // Made by another process meanwhile, unless the name is a link.
      struct stat name;
      if (::lstat(file.c_str(), &name) == 0 && S_ISLNK(name.st_mode)) {
        errno = ENOENT;
        return fd;
      }
    }
  }

  // The content, created empty when missing (the key is created on every
  // use); a link to a file not made yet reads as empty, and the first write
  // makes the file. Only a regular file is read, and it is opened without
  // blocking, so a FIFO or a device in its place reads as unreadable.
  std::optional<std::string> Read() const {
    UniqueFd fd = OpenOrCreate(path, O_RDONLY | O_NONBLOCK);
    if (!fd.Valid() && errno == ENOENT) return std::string();
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxStoreSize) return std::nullopt;
    return ReadAll(fd.Get(), static_cast<std::size_t>(st.st_size));
  }

  UniqueFd LockForWriting() const {
    UniqueFd lock = OpenOrCreate(path + ".lock", O_RDWR | O_NOFOLLOW);
    if (!lock.Valid()) return lock;
    int result;
    do {
      result = ::flock(lock.Get(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? std::move(lock) : UniqueFd();
  }
};

}  // namespace

TRegIniFile::TRegIniFile(const std::string& keyPath) : keyPath_(keyPath) {}

TRegIniFile::~TRegIniFile() = default;

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def) {
  StoreFile store(keyPath_);
  if (!EnsureFolder(store.folder)) return def;
  std::optional<std::string> text = store.Read();
  if (!text) return def;

  std::optional<std::string> stored = linux_ini::IniDocument(std::move(*text)).Find(section, ident);
  if (!stored) return def;
  std::optional<std::string> value = linux_ini::DecodeValue(*stored);
  if (!value) Fail(SInvalidRegType, ident);
  return *value;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  StoreFile store(keyPath_);
  if (!EnsureFolder(store.folder)) Fail(SRegCreateFailed, section);
  UniqueFd lock = store.LockForWriting();
  if (!lock.Valid()) Fail(SRegCreateFailed, section);

  // The current content, read under the lock so no other writer's change is
  // lost; a store that cannot be read is never replaced.
  std::optional<std::string> text = store.Read();
  if (!text) Fail(SRegCreateFailed, section);

  linux_ini::IniDocument document(std::move(*text));
  document.Set(section, ident, linux_ini::EncodeValue(value));
  const std::string replacement = document.Text();
  const ReplaceOutcome outcome = ReplaceWholeFile(store.path, replacement.data(), replacement.size(), {});
  if (outcome.failure == ReplaceOutcome::Failure::kCreate) Fail(SRegCreateFailed, section);
  if (outcome.failure == ReplaceOutcome::Failure::kWrite) Fail(SRegSetDataFailed, ident);
}

}  // namespace platform
