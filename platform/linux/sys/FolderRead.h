// Opening and reading whole folders from open descriptors on Linux, shared
// by the listing functions, the walk's folder chain and the open folders of
// its read-ahead.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "platform/linux/sys/MountTable.h"
#include "platform/linux/sys/PathOpen.h"

namespace platform::linux_fs {

// The folder's stamp: device and inode, and the times its entries and its
// inode last changed. False when it cannot be read.
bool StampOf(int folderFd, FolderStamp& stamp);

// Reads every entry of the open folder but "." and ".." into listing, with
// the folder's stamp taken first. Entries named in mountPoints (may be null)
// are other mounts: they are reported as faDirectory | faLinkOrMount without
// being looked at. Links are looked through as lookThrough says (null: all
// of them). 0, or the error that ended the reading (the entries read before
// it are kept); -1 when nothing could be read.
int ReadFolder(int folderFd, const std::set<std::string, std::less<>>* mountPoints, LinkNames lookThrough,
               FolderListing& listing);

// Opens the folder name in the open folder parentFd, only when it lies in
// the same mount: no link is followed and the kernel refuses to cross into
// another file system before it reaches it.
UniqueFd OpenChildFolder(int parentFd, std::string_view name);

// The whole path of an open folder as the kernel knows it (without a
// trailing "/", "/" for the root); fallback when the kernel cannot say.
std::string PathOfFolder(int folderFd, std::string_view fallback);

// The mount points of this process's mount table, read now.
std::shared_ptr<const linux_mounts::MountPointIndex> CurrentMountPoints();

// Makes the folder path that of its entry name, without doubling the
// separator after "/".
void AppendName(std::string& path, std::string_view name);

}  // namespace platform::linux_fs
