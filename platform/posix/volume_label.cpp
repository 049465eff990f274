#include "platform/volume_label.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "platform/file_paths.h"

#if __has_include(<blkid.h>)
// Only reachable when the build links libblkid (its include directory comes with the library).
#include <blkid.h>
#define ZR_HAVE_BLKID 1
#endif

namespace {

// The device number of the file system holding path, or of its nearest existing ancestor:
// a disk asked for may not be in the drive yet, while its mount point is.
bool DeviceOf(std::filesystem::path path, dev_t& device) {
  for (;;) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
      device = info.st_dev;
      return true;
    }
    std::filesystem::path parent = path.parent_path();
    if (parent.empty()) parent = ".";  // a relative name lies in the current directory
    if (parent == path) return false;  // the root (or the current directory) is gone too
    path = parent;
  }
}

// "/dev/NAME" for a block device number, from the kernel's own table.
std::string DeviceNodeOf(dev_t device) {
  namespace fs = std::filesystem;
  const fs::path link =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::error_code ec;
  const fs::path target = fs::canonical(link, ec);
  if (ec) return "";  // not a block device: tmpfs, overlay, a network file system
  return "/dev/" + target.filename().string();
}

class TBlockDeviceLabelSource : public TVolumeLabelSource {
 public:
  std::string LabelOf(const std::string& fileName) override {
    dev_t device = 0;
    std::filesystem::path path = ToOsPath(fileName);
    if (path.empty()) path = ".";
    if (!DeviceOf(path.lexically_normal(), device)) return "";
    const std::string node = DeviceNodeOf(device);
    return node.empty() ? "" : FileSystemLabel(node);
  }
};

}  // namespace

TVolumeLabelSource& SystemVolumeLabelSource() {
  static TBlockDeviceLabelSource source;
  return source;
}

#ifdef ZR_HAVE_BLKID
std::string FileSystemLabel(const std::string& devicePath) {
  blkid_probe probe = blkid_new_probe_from_filename(devicePath.c_str());
  if (!probe) return "";  // missing, or no permission to read the device
  std::string label;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
  const char* value = nullptr;
  size_t length = 0;
  if (blkid_do_safeprobe(probe) == 0 &&
      blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 && value) {
    label = value;  // length counts the terminating zero
  }
  blkid_free_probe(probe);
  return label;
}
#else
// Without libblkid no label can be read; a removable disk then never passes a label check.
std::string FileSystemLabel(const std::string&) { return ""; }
#endif
