/*
 * Reads volume labels through the root of the volume holding a path. The label source finds a file
 * that does not exist yet by its nearest existing folder, while FileSystemLabel needs the device
 * path itself to exist.
 */
#include "platform/volume_label.h"

#include "platform/win32/volume_root.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace {

std::string LabelOfRoot(const std::wstring& root) {
  wchar_t label[MAX_PATH + 1] = {};
  // An unknown root or a failed query gives an empty label.
  if (root.empty() || !GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                             nullptr, nullptr, 0))
    return "";
  return Utf8Text(label);
}

class TDriveLabelSource : public TVolumeLabelSource {
 public:
  std::string LabelOf(const std::string& fileName) override {
    return LabelOfRoot(VolumeRootOf(fileName, true));
  }
};

}  // namespace

TVolumeLabelSource& SystemVolumeLabelSource() {
  // One instance serves every caller, made on the first call.
  static TDriveLabelSource source;
  return source;
}

std::string FileSystemLabel(const std::string& devicePath) {
  return LabelOfRoot(VolumeRootOf(devicePath, false));
}
