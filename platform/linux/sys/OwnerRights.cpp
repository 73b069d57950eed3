// Acting for a folder's owner on the calling thread (see OwnerRights.h).
#include "platform/linux/sys/OwnerRights.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace platform::linux_fs {
namespace {

// The thread's own group list, or the one to set: the system call, not the
// C library's wrapper, which would set it for every thread of the process.
bool SetThreadGroups(const std::vector<gid_t>& groups) {
  return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

std::vector<gid_t> ThreadGroups() {
  // The first call only asks for the number of groups; a failure (-1) becomes 0, so the result is
  // then an empty list.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  return groups;
}

struct Account {
  gid_t group;
  std::vector<gid_t> groups;
};

// The groups of the user's account: its primary group and those it is a
// member of.
std::optional<Account> AccountOf(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  Account account{found->pw_gid, std::vector<gid_t>(16)};
  int count = static_cast<int>(account.groups.size());
  // When the array is too small, getgrouplist returns -1 and puts the number needed in count. With
  // 20 groups, the first call fails at 16 and sets count to 20, the array grows to 40, the second
  // call fills 20, and the resize below trims it to those.
  while (::getgrouplist(found->pw_name, found->pw_gid, account.groups.data(), &count) < 0)
    account.groups.resize(static_cast<std::size_t>(count) * 2);
  account.groups.resize(static_cast<std::size_t>(count));
  return account;
}

}  // namespace

uid_t ActingUid() {
  // -1 is no valid id, so the call changes nothing and still returns the id in force.
  return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

gid_t ActingGid() {
  return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
}

FolderOwnerRights::~FolderOwnerRights() {
  if (!acting_) return;
  ::setfsuid(savedUid_);
  ::setfsgid(savedGid_);
  SetThreadGroups(savedGroups_);
}

bool FolderOwnerRights::Enter(int folderFd) {
  struct stat folder;
  if (::fstat(folderFd, &folder) != 0) return false;
  // Nothing changes for a thread that already acts for an owner or is not root, nor at root's own
  // folders. On /home/ann, "/" and "home" owned by root pass here, and "ann" owned by 1000 is the
  // first to go on.
  if (acting_ || ActingUid() != 0 || folder.st_uid == 0) return true;
  const std::optional<Account> owner = AccountOf(folder.st_uid);
  if (!owner) {
    errno = EPERM;
    return false;
  }
  savedUid_ = ActingUid();
  savedGid_ = ActingGid();
  savedGroups_ = ThreadGroups();
  // Set before the first id changes, so that the destructor also restores the thread after a step
  // below fails.
  acting_ = true;
  ::setfsgid(owner->group);
  // setfsgid does not report failure, so the id is read back to learn whether it took.
  if (!SetThreadGroups(owner->groups) || ActingGid() != owner->group) {
    errno = EPERM;
    return false;
  }
  ::setfsuid(folder.st_uid);
  if (ActingUid() != folder.st_uid) {
    errno = EPERM;
    return false;
  }
  return true;
}

UniqueFd OpenFolderAsOwner(const std::string& folder, FolderOwnerRights& rights, MissingFolders missing) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  UniqueFd at(::open(folder.starts_with('/') ? "/" : ".", kFlags));
  if (!at.Valid() || !rights.Enter(at.Get())) return UniqueFd();
  for (std::size_t start = 0; start < folder.size();) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string name = folder.substr(start, end - start);
    start = end + 1;
    // Leading, doubled and trailing slashes give empty names: "/home//ann/" walks "home", then
    // "ann".
    if (name.empty()) continue;
    UniqueFd next(::openat(at.Get(), name.c_str(), kFlags));
    // EEXIST means another process made the folder after the failed open, so it is opened like one
    // made here.
    if (!next.Valid() && errno == ENOENT && missing == MissingFolders::kCreate &&
        (::mkdirat(at.Get(), name.c_str(), 0700) == 0 || errno == EEXIST))
      next = UniqueFd(::openat(at.Get(), name.c_str(), kFlags));
    // Enter comes before the next name is looked up, so that lookup or mkdirat already runs with
    // this folder's owner's rights.
    if (!next.Valid() || !rights.Enter(next.Get())) return UniqueFd();
    at = std::move(next);
  }
  return at;
}

}  // namespace platform::linux_fs
