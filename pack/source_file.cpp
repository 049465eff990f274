/*
 * Opens a file of the folder being packed through its folder handle and reads it, turning every
 * failure into an EPackError that names the file's shown path. Read loops until count bytes arrive
 * or the file ends, while ReadWhole also requires the byte count found earlier, neither more nor
 * less.
 */
#include "pack/source_file.h"

#include "pack/zip_writer.h"
#include "platform/file_paths.h"

std::string TSourceName::Shown() const { return ToOsPath(Folder->Path() + "\\" + Name); }

// source_ is kept by reference, so the name passed in must outlive this object.
TSourceFile::TSourceFile(const TSourceName& source)
    : source_(source), handle_(source.Folder->OpenFile(source.Name)) {
  if (handle_ != kInvalidHandle) return;
  // The error text is taken before Status runs, since that call may replace it.
  const std::string reason = LastErrorText();
  if (!source.Folder->Status(source.Name))
    throw EPackError(source.Shown() + " disappeared while the folder was being packed");
  throw EPackError("cannot read " + source.Shown() + ": " + reason);
}

TSourceFile::~TSourceFile() { FileClose(handle_); }

size_t TSourceFile::Read(uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int32_t got = FileRead(handle_, buffer + done, static_cast<int32_t>(count - done));
    if (got < 0) throw EPackError("cannot read " + source_.Shown() + ": " + LastErrorText());
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

void TSourceFile::ReadWhole(uint8_t* buffer, size_t size) {
  // One byte more than expected is asked for, so a file that grew shows.
  size_t done = 0;
  for (;;) {
    // With size 100 the first call asks for 101 bytes; if 101 arrive the file grew and Changed
    // throws.
    const int32_t got = FileRead(handle_, buffer + done, static_cast<int32_t>(size + 1 - done));
    if (got < 0) throw EPackError("cannot read " + source_.Shown() + ": " + LastErrorText());
    done += static_cast<size_t>(got);
    if (done > size) Changed();
    // A read of 0 means end of file; any total short of size is then reported as a change below.
    if (got == 0 || done == size) break;
  }
  if (done < size) Changed();
}

void TSourceFile::Changed() const {
  throw EPackError(source_.Shown() + " changed while the folder was being packed");
}
