// Stands in for the registry below the current user on Linux: the key
// "Software\<Name>" is the INI file $XDG_CONFIG_HOME/<Name>.ini (default
// ~/.config/<Name>.ini), its subkeys are sections and its string values are
// entries (IniText.h gives the text form). As the key is created on every
// use, a read creates the file, empty, when it is missing. A write replaces
// the file whole (platform/ReplaceFile.h: a link is followed by the kernel,
// owner, group and mode are kept) while holding an flock on <Name>.ini.lock, so writers
// from several programs are serialised and a crash never leaves a torn file;
// readers need no lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/ReplaceFile.h"
#include "platform/linux/sys/BoundedRead.h"
#include "platform/linux/sys/ConfigHome.h"
#include "platform/linux/sys/FileLock.h"
#include "platform/linux/sys/IniText.h"
#include "platform/linux/sys/OwnerRights.h"
#include "platform/linux/sys/PathOpen.h"
#include "platform/linux/sys/WineRecord.h"

namespace platform {

namespace {

using linux_fs::UniqueFd;

// The file of a key path such as "Software\Morvane": its last component.
std::string StoreFileName(const std::string& keyPath) {
  std::size_t slash = keyPath.rfind('\\');
  return keyPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".ini";
}

// A store larger than this is no store of this program's: it reads as
// unreadable, and memory stays bounded whatever the file holds.
constexpr std::size_t kMaxStoreSize = 1 << 20;

[[noreturn]] void Fail(const char* pattern, const std::string& name) {
  throw Exception(Format(pattern, name));
}

// The store file of one key, and the lock that serialises its writers. The
// configuration folder is opened, and made where it is missing, with the
// rights of the user whose folders it lies in (OwnerRights.h); everything
// the store does there is done with those rights, so a run as root with the
// user's HOME reads only what the user could read, follows the user's links
// only where the user could write, and leaves the user a store of their own.
struct StoreFile {
  linux_fs::FolderOwnerRights rights;
  std::string name;
  std::string home;
  std::string path;
  UniqueFd folder;  // invalid when no configuration home is known or it cannot be made

  explicit StoreFile(const std::string& keyPath)
      : name(StoreFileName(keyPath)),
        home(linux_fs::ConfigHome(linux_fs::HomeSource::kEnvironment)),
        path(home + "/" + name),
        folder(home.empty() ? UniqueFd()
                            : linux_fs::OpenFolderAsOwner(home, rights, linux_fs::MissingFolders::kCreate)) {}

  // Opens the file of that name, creating it (O_EXCL) when it is missing. A
  // link to a file that does not exist is left as it is: no descriptor,
  // errno ENOENT.
  UniqueFd OpenOrCreate(const std::string& file, int flags) const {
    for (;;) {
      UniqueFd fd(::openat(folder.Get(), file.c_str(), flags | O_NOCTTY | O_CLOEXEC));
      if (fd.Valid() || errno != ENOENT) return fd;
      fd = UniqueFd(::openat(folder.Get(), file.c_str(),
                             flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
      if (fd.Valid() || errno != EEXIST) return fd;
      // Made by another process meanwhile, unless the name is a link.
      struct stat named;
      if (::fstatat(folder.Get(), file.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(named.st_mode)) {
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
    UniqueFd fd = OpenOrCreate(name, O_RDONLY | O_NONBLOCK);
    if (!fd.Valid() && errno == ENOENT) return std::string();
    if (!fd.Valid()) return std::nullopt;
    return linux_fs::ReadRegularFile(fd.Get(), kMaxStoreSize);
  }

  UniqueFd LockForWriting() const {
    UniqueFd lock = OpenOrCreate(name + ".lock", O_RDWR | O_NOFOLLOW);
    if (!lock.Valid()) return lock;
    return linux_fs::LockFile(lock.Get(), LOCK_EX) ? std::move(lock) : UniqueFd();
  }
};

}  // namespace

TRegIniFile::TRegIniFile(const std::string& keyPath) : keyPath_(keyPath) {}

TRegIniFile::~TRegIniFile() = default;

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def) {
  StoreFile store(keyPath_);
  if (!store.folder.Valid()) return def;
  std::optional<std::string> text = store.Read();
  if (!text) return def;

  std::optional<std::string> stored = linux_ini::IniDocument(std::move(*text)).Find(section, ident);
  // Where the file holds no value, a Windows installation run under Wine may
  // have recorded it in a prefix's registry: the folder it names is the value.
  if (!stored)
    return linux_wine::RecordedFolder(linux_fs::UserHome(linux_fs::HomeSource::kEnvironment), keyPath_,
                                      section, ident)
        .value_or(def);
  std::optional<std::string> value = linux_ini::DecodeValue(*stored);
  if (!value) Fail(SInvalidRegType, ident);
  return *value;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  StoreFile store(keyPath_);
  if (!store.folder.Valid()) Fail(SRegCreateFailed, section);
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
