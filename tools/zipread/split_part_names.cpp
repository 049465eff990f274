#include "tools/zipread/split_part_names.h"

#include <cctype>
#include <cstdio>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "unzip/unzip_component.h"

namespace {

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A .z01 part, as opposed to the .zip that every kind of set is opened by.
bool IsNumberedSplitPart(const std::string& fileName) {
  const std::string ext = ExtractFileExt(fileName);
  return ext.size() > 2 && (ext[1] == 'z' || ext[1] == 'Z') && IsDigits(ext.substr(2));
}

}  // namespace

bool IsSplitPartName(const std::string& fileName) {
  return IsNumberedSplitPart(fileName) || LowerAscii(ExtractFileExt(fileName)) == ".zip";
}

std::string SplitPartName(const std::string& fileName, int32_t nextDisk, int32_t lastDisk) {
  const std::string ext = ExtractFileExt(fileName);
  const bool upper = ext.size() > 1 && ext[1] == 'Z';
  if (nextDisk == lastDisk) return ChangeFileExt(fileName, upper ? ".ZIP" : ".zip");
  char number[16];
  std::snprintf(number, sizeof number, upper ? ".Z%02d" : ".z%02d", nextDisk);
  return ChangeFileExt(fileName, number);
}

void FollowSplitPartNames(TUnZip& unzip, TMissingPartEvent onMissing) {
  unzip.OnGetNextDisk = [onMissing](TUnZip& sender, int32_t nextDisk, std::string& fName) {
    std::string splitName;
    if (sender.SpanMode() == TSpanMode::smFiles && IsSplitPartName(fName)) {
      splitName = SplitPartName(fName, nextDisk, sender.EndRecord().ThisDiskNumber + 1);
      // From a .z01 part only split names lead on; from the .zip either kind may.
      if (FileExists(splitName) || IsNumberedSplitPart(fName)) {
        if (!FileExists(splitName)) {
          if (onMissing) onMissing(ToOsPath(splitName));
          splitName.clear();
        }
        fName = splitName;
        return;
      }
    }
    sender.DefaultGetNextDisk(sender, nextDisk, fName);
    if (sender.SpanMode() == TSpanMode::smRemovable || fName.empty() || FileExists(fName)) return;
    // The component refuses a numbered part that is missing; say under which names it was
    // looked for.
    std::string names = ToOsPath(fName);
    if (!splitName.empty()) names = ToOsPath(splitName) + " or " + names;
    if (onMissing) onMissing(names);
  };
}
