// Classification of mount tables of several kinds of machine into the
// fixed disks the search walks.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/linux/sys/MountTable.h"

namespace location_test {
namespace {

using platform::linux_mounts::BlockDevice;
using platform::linux_mounts::FixedDiskRoots;
using platform::linux_mounts::MountEntry;
using platform::linux_mounts::MountFacts;

// A machine's devices by "major:minor" (or by source for anonymous device
// numbers), and the mount points that are files rather than folders.
struct Machine {
  // The flag beside the device's name is true for the USB stick and the optical disc, and false
  // for the other devices in these tests.
  std::map<std::string, BlockDevice> devices;
  std::set<std::string> fileMountPoints;

  // Both functions keep a pointer to this Machine, so it must outlive the facts; the tests hold it
  // in a local variable until the roots are worked out.
  MountFacts Facts() const {
    return {[this](const MountEntry& entry) -> std::optional<BlockDevice> {
              // Major 0 marks a number that belongs to no block device. The btrfs entry 0:35 is
              // therefore looked up as "/dev/sdb1", while 8:33 is looked up as "8:33".
              std::string key = entry.devMajor == 0
                                    ? entry.source
                                    : std::to_string(entry.devMajor) + ":" + std::to_string(entry.devMinor);
              auto found = devices.find(key);
              // Kernel file systems and network shares end here: proc has major 0 and the source
              // "proc", which no machine lists.
              if (found == devices.end()) return std::nullopt;
              return found->second;
            },
            [this](const std::string& mountPoint) { return fileMountPoints.count(mountPoint) == 0; }};
  }
};

// An ordinary laptop: the disks' partitions and the mapped /home are kept, while the kernel's file
// systems, the snap image on a loop device and the user's FUSE mounts are left out.
TEST(MountTableTest, Laptop) {
  // The doubled backslash leaves \040 in the text itself, the table's octal escape for a blank, so
  // the root expected below is "/mnt/data disk/". The last line has no mount fields and must not
  // disturb the others.
  const char* table =
      "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
      "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
      "24 22 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
      "25 22 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev "
      "rw,size=8041000k,nr_inodes=2010250,mode=755\n"
      "26 22 0:25 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1613000k,mode=755\n"
      "27 22 259:1 / /boot/efi rw,relatime shared:29 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077\n"
      "28 22 254:1 / /home rw,relatime shared:30 - ext4 /dev/mapper/luks-home rw\n"
      "29 22 7:3 / /snap/core22/1380 ro,nodev,relatime shared:31 - squashfs /dev/loop3 ro\n"
      "30 26 0:48 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:600 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
      "31 22 0:30 / /tmp rw,nosuid,nodev shared:14 master:3 - tmpfs tmpfs rw\n"
      "32 22 259:3 / /mnt/data\\040disk rw,relatime - ext4 /dev/nvme0n1p3 rw\n"
      "33 26 0:49 / /run/user/1000/doc rw,nosuid,nodev,relatime shared:610 - fuse.portal portal rw\n"
      "34 24 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw\n"
      "a line that is no mount\n";
  Machine laptop{{{"259:2", {"nvme0n1p2", false}},
                  {"259:1", {"nvme0n1p1", false}},
                  {"254:1", {"dm-1", false}},
                  {"259:3", {"nvme0n1p3", false}},
                  {"7:3", {"loop3", false}}},
                 {}};
  // Roots are expected with a closing separator, also where the table has none.
  EXPECT_EQ(FixedDiskRoots(table, laptop.Facts()),
            (std::vector<std::string>{"/", "/boot/efi/", "/home/", "/mnt/data disk/"}));
}

// The stick is vfat like the laptop's /boot/efi, which is kept, so the file system type alone
// can't decide; the device's flag tells them apart.
TEST(MountTableTest, DesktopWithAUsbStickNetworkSharesAndAnOpticalDisc) {
  // /home is a btrfs subvolume: its root within the file system is /@home, not /, and it still
  // counts because no other mount reaches it. /mnt/spare is listed twice, and the later tmpfs
  // covers the disk below it, so neither entry gives a root.
  const char* table =
      "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "22 21 0:20 / /proc rw,relatime shared:13 - proc proc rw\n"
      "23 21 8:1 / /boot rw,relatime shared:27 - ext4 /dev/sda1 rw\n"
      "24 21 0:35 /@home /home rw,relatime shared:28 - btrfs /dev/sdb1 rw,space_cache=v2,subvol=/@home\n"
      "25 24 8:33 / /home/user/windows rw,relatime shared:40 - fuseblk /dev/sdc1 rw,user_id=0,group_id=0\n"
      "26 21 8:49 / /media/user/STICK rw,nosuid,nodev,relatime shared:300 - vfat /dev/sdd1 rw,uid=1000\n"
      "27 21 0:52 / /mnt/nas rw,relatime shared:310 - nfs4 nas.local:/export rw,vers=4.2\n"
      "28 21 0:60 / /mnt/share rw,relatime shared:320 - cifs //server/share rw,vers=3.1.1\n"
      "29 21 11:0 / /media/user/DISC ro,nosuid,nodev,relatime shared:330 - iso9660 /dev/sr0 ro\n"
      "30 21 0:70 / /home/user/remote rw,nosuid,nodev,relatime shared:340 - fuse.sshfs user@host: rw\n"
      "31 21 252:1 / /var/cache/build rw,relatime shared:350 - ext4 /dev/zram1 rw\n"
      "32 21 8:3 / /mnt/spare rw,relatime shared:360 - ext4 /dev/sda3 rw\n"
      "33 32 0:80 / /mnt/spare rw,relatime shared:370 - tmpfs tmpfs rw\n"
      "34 21 43:0 / /mnt/nbd rw,relatime shared:380 - ext4 /dev/nbd0 rw\n"
      "35 21 0:90 / /mnt/ceph rw,relatime shared:390 - ceph 10.0.0.1:/ rw\n";
  // zram1 and nbd0 are known devices with the flag false, so neither a failed lookup nor the flag
  // is what leaves them out. The shares are missing on purpose, as they have no block device.
  Machine desktop{{{"8:2", {"sda2", false}},
                   {"8:1", {"sda1", false}},
                   {"/dev/sdb1", {"sdb1", false}},
                   {"8:33", {"sdc1", false}},
                   {"8:49", {"sdd1", true}},
                   {"11:0", {"sr0", true}},
                   {"252:1", {"zram1", false}},
                   {"8:3", {"sda3", false}},
                   {"43:0", {"nbd0", false}}},
                  {}};
  // /home/user/windows lies under /home but is a disk of its own, so it stays a separate root.
  EXPECT_EQ(FixedDiskRoots(table, desktop.Facts()),
            (std::vector<std::string>{"/", "/boot/", "/home/", "/home/user/windows/"}))
      << "the stick, the shares, the disc, the RAM disk, the network block device and the hidden /mnt/spare "
         "are skipped";
}

// In a container the root is an overlay without a block device, yet it is still expected as a
// root. Of the four mounts from 8:1 only /work is a folder; the other three are single files bound
// over files in /etc.
TEST(MountTableTest, Container) {
  const char* table =
      "600 500 0:120 / / rw,relatime master:300 - overlay overlay rw,lowerdir=/var/lib/docker/overlay2/l/A,"
      "upperdir=/var/lib/docker/overlay2/x/diff,workdir=/var/lib/docker/overlay2/x/work\n"
      "601 600 0:123 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
      "602 600 0:124 / /dev rw,nosuid - tmpfs tmpfs rw,size=65536k,mode=755\n"
      "603 602 0:125 / /dev/pts rw,nosuid,noexec,relatime - devpts devpts rw,gid=5,mode=620\n"
      "604 600 0:126 / /sys ro,nosuid,nodev,noexec,relatime - sysfs sysfs ro\n"
      "605 602 0:122 / /dev/mqueue rw,nosuid,nodev,noexec,relatime - mqueue mqueue rw\n"
      "606 600 8:1 /var/lib/docker/containers/abc/resolv.conf /etc/resolv.conf rw,relatime - ext4 /dev/sda1 "
      "rw\n"
      "607 600 8:1 /var/lib/docker/containers/abc/hostname /etc/hostname rw,relatime - ext4 /dev/sda1 rw\n"
      "608 600 8:1 /var/lib/docker/containers/abc/hosts /etc/hosts rw,relatime - ext4 /dev/sda1 rw\n"
      "609 600 8:1 /home/user/project /work rw,relatime - ext4 /dev/sda1 rw\n"
      "610 602 0:127 / /dev/shm rw,nosuid,nodev,noexec,relatime - tmpfs shm rw,size=65536k\n";
  // The mount points named here answer false when asked whether they are folders, which is all
  // that sets them apart from /work on the same device.
  Machine container{{{"8:1", {"sda1", false}}}, {"/etc/resolv.conf", "/etc/hostname", "/etc/hosts"}};
  EXPECT_EQ(FixedDiskRoots(table, container.Facts()), (std::vector<std::string>{"/", "/work/"}));
}

// A disk whose content is reached through another root is not searched
// again: a folder or the whole disk bind-mounted under a root.
TEST(MountTableTest, BindMountsWhoseContentAnotherRootReachesAreSkipped) {
  // What counts is the device together with the folder of it that is mounted. /exports/ab begins
  // with the text /exports/a but is not inside it, so paths must be compared by whole names;
  // /exports/a/inner is inside and can be reached as /a/inner.
  const char* table =
      "21 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
      "22 21 8:3 / /data rw,relatime - ext4 /dev/sda3 rw\n"
      "23 21 8:2 /srv/www /var/www rw,relatime - ext4 /dev/sda2 rw\n"
      "24 21 8:2 / /mnt/again rw,relatime - ext4 /dev/sda2 rw\n"
      "25 22 8:3 /projects /home/user/projects rw,relatime - ext4 /dev/sda3 rw\n"
      "26 21 8:4 /exports/a /a rw,relatime - ext4 /dev/sda4 rw\n"
      "27 21 8:4 /exports/ab /b rw,relatime - ext4 /dev/sda4 rw\n"
      "28 21 8:4 /exports/a/inner /c rw,relatime - ext4 /dev/sda4 rw\n"
      "29 21 8:5 /x /e1 rw,relatime - ext4 /dev/sda5 rw\n"
      "30 21 8:5 /x /e2 rw,relatime - ext4 /dev/sda5 rw\n";
  Machine machine{{{"8:2", {"sda2", false}},
                   {"8:3", {"sda3", false}},
                   {"8:4", {"sda4", false}},
                   {"8:5", {"sda5", false}}},
                  {}};
  // The roots come sorted by path, not in the table's order: /data stands before /a in the table
  // and after /b here.
  EXPECT_EQ(FixedDiskRoots(table, machine.Facts()),
            (std::vector<std::string>{"/", "/a/", "/b/", "/data/", "/e1/"}))
      << "/var/www and /mnt/again lie in /, /home/user/projects in /data, /c in /a; /b is beside /a, not in "
         "it; of the equal /e1 and /e2 the first is kept";
}

// The index takes every kind of mount, shares and proc included, and needs no facts about the
// machine. Each mount point is filed under its direct parent: /mnt/nas gives the name "nas" in
// /mnt.
TEST(MountTableTest, MountPointsAreKnownByTheFolderThatHoldsThem) {
  const char* table =
      "21 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
      "22 21 0:52 / /mnt/nas rw - nfs4 nas:/export rw\n"
      "23 21 0:53 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
      "24 21 0:21 / /proc rw - proc proc rw\n"
      "25 22 0:54 / /mnt/nas/deeper rw - nfs4 nas:/other rw\n"
      "26 21 0:55 / /home/user/remote\\040host rw - fuse.sshfs user@host: rw\n";
  const platform::linux_mounts::MountPointIndex index(platform::linux_mounts::ParseMountInfo(table));
  struct Case {
    const char* folder;
    std::set<std::string> names;  // empty: none there
  };
  // The root is not listed as a name within itself, and /home has none although a mount lies
  // deeper, in /home/user.
  const Case cases[] = {
      {"/", {"proc"}}, {"/mnt", {"nas", "usb"}}, {"/mnt/nas", {"deeper"}}, {"/home/user", {"remote host"}},
      {"/home", {}},   {"/mnt/nas/deeper", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto* names = index.NamesIn(c.folder);
    if (c.names.empty()) {
      // A folder without mount points gives a null pointer, not an empty set, so callers must test
      // it before use.
      EXPECT_EQ(names, nullptr);
    } else {
      ASSERT_NE(names, nullptr);
      // Copied into a set so that the order of the names doesn't matter.
      EXPECT_EQ(std::set<std::string>(names->begin(), names->end()), c.names);
    }
  }
}

TEST(MountTableTest, FieldsAreUnescapedAndMalformedLinesIgnored) {
  // The escapes are octal: \011 is a tab, \012 a newline and \134 a backslash. The second line has
  // nothing after its "-", and the third has a device number that is not numeric. The last has
  // four optional fields, so the type and source must be found from the "-" and not by a fixed
  // position.
  const char* table =
      "1 0 8:1 / /mnt/tab\\011new\\012line\\134back rw - ext4 /dev/sda1 rw\n"
      "2 0 8:1 / /mnt/short rw -\n"
      "3 0 x:1 / /mnt/bad-device rw - ext4 /dev/sda1 rw\n"
      "4 0 8:1 / /mnt/many rw shared:1 master:2 propagate_from:3 unbindable - ext4 /dev/sda1 rw\n";
  auto entries = platform::linux_mounts::ParseMountInfo(table);
  // Stops the test on a wrong count, because the lines below index both entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].mountPoint, "/mnt/tab\tnew\nline\\back");
  // The second entry comes from the table's fourth line, as the two malformed ones leave no gap.
  EXPECT_EQ(entries[1].mountPoint, "/mnt/many");
  EXPECT_EQ(entries[1].fsType, "ext4");
  EXPECT_EQ(entries[1].source, "/dev/sda1");
  EXPECT_EQ(entries[1].devMajor, 8u);
  EXPECT_EQ(entries[1].devMinor, 1u);
}

}  // namespace
}  // namespace location_test
