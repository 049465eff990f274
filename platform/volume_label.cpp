/*
 * Sends every label lookup to the installed source, or to the system's own while the pointer is
 * null.
 */
#include "platform/volume_label.h"

namespace {

TVolumeLabelSource* current_source = nullptr;

}  // namespace

TVolumeLabelSource& VolumeLabelSource() {
  return current_source ? *current_source : SystemVolumeLabelSource();
}

void SetVolumeLabelSource(TVolumeLabelSource* source) { current_source = source; }

std::string VolumeLabel(const std::string& fileName) {
  return VolumeLabelSource().LabelOf(fileName);
}
