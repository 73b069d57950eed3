// Reading a whole folder from an open descriptor on Linux, shared by the
// listing functions and the walk's folder chain.
#pragma once

#include "platform/Files.h"

namespace platform::linux_fs {

// The folder's stamp: device and inode, and the times its entries and its
// inode last changed. False when it cannot be read.
bool StampOf(int folderFd, FolderStamp& stamp);

// Reads every entry of the open folder but "." and ".." into listing, with
// the folder's stamp taken first. 0, or the error that ended the reading
// (the entries read before it are kept); -1 when nothing could be read.
int ReadFolder(int folderFd, FolderListing& listing);

}  // namespace platform::linux_fs
