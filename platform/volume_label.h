#pragma once
// The volume label of the medium that holds a file: the name a removable disk of a multi-disk
// set carries, which tells which disk of the set is in the drive. Where there are no drive
// letters, the medium is the block device of the file system that holds the file. The labels
// come from a replaceable source, so that a program (or a test) can answer for media it knows.

#include <string>

class TVolumeLabelSource {
 public:
  virtual ~TVolumeLabelSource() = default;
  // The label of the medium holding fileName (system form); when the file does not exist, of
  // the medium holding its nearest existing directory. Empty when the medium has no label or
  // it cannot be read.
  virtual std::string LabelOf(const std::string& fileName) = 0;
};

// The system's own source: the labels the media carry (on Linux those of the block devices).
TVolumeLabelSource& SystemVolumeLabelSource();
// The source in force: the system's own until another is installed.
TVolumeLabelSource& VolumeLabelSource();
// Installs a source that the caller keeps alive; nullptr puts the system's own source back.
void SetVolumeLabelSource(TVolumeLabelSource* source);
// Shorthand for VolumeLabelSource().LabelOf(fileName).
std::string VolumeLabel(const std::string& fileName);

// The label of the file system on a block device or in an image file (operating system's
// form); empty when it has none, is no file system or cannot be read.
std::string FileSystemLabel(const std::string& devicePath);
