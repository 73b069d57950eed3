// Stands in for the registry below the current user on Linux: the key
// "Software\<Name>" is the INI file $XDG_CONFIG_HOME/<Name>.ini (default
// ~/.config/<Name>.ini), its subkeys are sections and its string values are
// entries (IniText.h gives the text form). As the key is created on every
// use, a read creates the file, empty, when it is missing. A write replaces
// the file whole (a flushed temporary file renamed over it) while holding an
// flock on <Name>.ini.lock, so writers from several programs are serialised
// and a crash never leaves a torn file; readers need no lock.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/linux/DurableWrite.h"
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
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') return config;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

// The file of a key path such as "Software\Morvane": its last component.
std::string StoreFileName(const std::string& keyPath) {
  std::size_t slash = keyPath.rfind('\\');
  return keyPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".ini";
}

// Creates folder and its missing parents (private to the user, as the
// configuration folder should be); true when it exists afterwards.
bool EnsureFolder(const std::string& folder) {
  if (folder.empty()) return false;
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    std::string prefix = folder.substr(0, end);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) break;
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole content behind fd, or nullopt (errno set) when it cannot be read.
std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

[[noreturn]] void Fail(const char* pattern, const std::string& name) { throw Exception(Format(pattern, name)); }

// The store file of one key, and the lock that serialises its writers.
struct StoreFile {
  std::string folder;
  std::string name;
  std::string path;

  explicit StoreFile(const std::string& keyPath)
      : folder(ConfigFolder()), name(StoreFileName(keyPath)), path(folder + "/" + name) {}

  static constexpr char kReplacementSuffix[] = ".XXXXXX";  // mkostemp's template

  UniqueFd LockForWriting() const {
    UniqueFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.Valid()) return lock;
    int result;
    do {
      result = ::flock(lock.Get(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? std::move(lock) : UniqueFd();
  }

  // A new file beside the store, which Commit renames over it; the old
  // content stays whole until that rename.
  struct Replacement {
    std::string path;
    UniqueFd fd;
  };

  bool IsReplacementName(std::string_view entry) const {
    const std::size_t suffix = sizeof kReplacementSuffix - 1;
    return entry.size() == name.size() + suffix && entry.starts_with(name) && entry[name.size()] == '.' &&
           std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(name.size()) + 1, entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  }

  // A writer killed before its rename leaves its new file behind. Every
  // writer holds the lock while its new file exists, so under the lock any
  // such file is abandoned.
  void RemoveAbandonedReplacements() const {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
      if (IsReplacementName(entry->d_name)) ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
  }

  std::optional<Replacement> CreateReplacement() const {
    Replacement replacement{path + kReplacementSuffix, UniqueFd()};
    replacement.fd = UniqueFd(::mkostemp(replacement.path.data(), O_CLOEXEC));
    if (!replacement.fd.Valid()) return std::nullopt;
    return replacement;
  }

  bool Commit(Replacement& replacement, const std::string& text, std::optional<mode_t> mode) const {
    int fd = replacement.fd.Get();
    bool written = (!mode || ::fchmod(fd, *mode) == 0) && linux_fs::WriteAll(fd, text.data(), text.size()) &&
                   ::fsync(fd) == 0;
    written = ::close(replacement.fd.Release()) == 0 && written;
    if (!written || ::rename(replacement.path.c_str(), path.c_str()) != 0) {
      ::unlink(replacement.path.c_str());
      return false;
    }
    linux_fs::FlushFolder(folder);
    return true;
  }
};

}  // namespace

TRegIniFile::TRegIniFile(const std::string& keyPath) : keyPath_(keyPath) {}

TRegIniFile::~TRegIniFile() = default;

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) {
  StoreFile store(keyPath_);
  if (!EnsureFolder(store.folder)) return def;
  UniqueFd fd(::open(store.path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.Valid()) return def;
  std::optional<std::string> text = ReadAll(fd.Get());
  if (!text) return def;

  std::optional<std::string> stored = linux_ini::IniDocument(*text).Find(section, ident);
  if (!stored) return def;
  std::optional<std::string> value = linux_ini::DecodeValue(*stored);
  if (!value) Fail(SInvalidRegType, ident);
  return *value;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  StoreFile store(keyPath_);
  if (!EnsureFolder(store.folder)) Fail(SRegCreateFailed, section);
  UniqueFd lock = store.LockForWriting();
  if (!lock.Valid()) Fail(SRegCreateFailed, section);

  // The current content, read under the lock so no other writer's change is lost.
  std::string text;
  std::optional<mode_t> mode;
  if (UniqueFd current(::open(store.path.c_str(), O_RDONLY | O_CLOEXEC)); current.Valid()) {
    struct stat st;
    std::optional<std::string> content = ReadAll(current.Get());
    if (!content || ::fstat(current.Get(), &st) != 0) Fail(SRegCreateFailed, section);
    text = std::move(*content);
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    Fail(SRegCreateFailed, section);
  }

  store.RemoveAbandonedReplacements();
  std::optional<StoreFile::Replacement> replacement = store.CreateReplacement();
  if (!replacement) Fail(SRegCreateFailed, section);

  linux_ini::IniDocument document(text);
  document.Set(section, ident, linux_ini::EncodeValue(value));
  if (!store.Commit(*replacement, document.Text(), mode)) Fail(SRegSetDataFailed, ident);
}

}  // namespace platform
