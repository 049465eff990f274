#include "pack/folder_scan.h"

#include <algorithm>

#include "pack/zip_writer.h"
#include "platform/file_paths.h"
#include "platform/folder_handle.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t extra = c < 0x80         ? 0
                         : (c >> 5) == 6  ? 1
                         : (c >> 4) == 14 ? 2
                         : (c >> 3) == 30 ? 3
                                          : 9;
    if (extra == 9 || i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string Shown(const TFolderHandle& folder, const std::string& name) {
  return ToOsPath(folder.Path() + "\\" + name);
}

// The reader turns "/" into "\" and splits there, so a "\" inside a name would
// become a directory level of its own; a name that is no UTF-8 would be stored
// under a false flag.
void CheckName(const TFolderHandle& folder, const std::string& name) {
  if (name.find('\\') != std::string::npos) {
    throw EPackError("cannot pack " + Shown(folder, name) + ": its name contains a backslash");
  }
  if (!IsValidUtf8(name))
    throw EPackError("cannot pack " + Shown(folder, name) + ": its name is not UTF-8");
}

// Readable for sure without asking: the user's own file that grants its owner reading.
bool SurelyReadable(const TFileStatus& status) {
  return status.OwnedByUser && (status.Mode & 0400) != 0;
}

class TFolderScan {
 public:
  explicit TFolderScan(const std::function<void(const std::string&)>& warn) : warn_(warn) {}

  void AddFolder(const TFolderHandle& folder, const std::string& entryName,
                 const TFileStatus& status) {
    items_.push_back({entryName, status, {}});
    std::optional<std::vector<std::string>> names = folder.Names();
    if (!names)
      throw EPackError("cannot read the folder " + ToOsPath(folder.Path()) + ": " +
                       LastErrorText());
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) AddChild(folder, name, entryName);
  }

  TPackItems Take() { return std::move(items_); }

 private:
  void AddChild(const TFolderHandle& folder, const std::string& name,
                const std::string& parentName) {
    CheckName(folder, name);
    const std::optional<TFileStatus> status = folder.Status(name);
    if (!status) throw EPackError("cannot read " + Shown(folder, name) + ": " + LastErrorText());
    switch (status->Kind) {
      case TFileKind::Directory: {
        const TFolderHandle child = folder.OpenFolder(name);
        if (!child.IsOpen())
          throw EPackError("cannot read the folder " + Shown(folder, name) + ": " +
                           LastErrorText());
        AddFolder(child, parentName + name + "/", *status);
        break;
      }
      case TFileKind::Regular:
        // A file that cannot be opened is refused now, not after the files before it were
        // packed; one the user may surely read is not opened twice.
        if (!SurelyReadable(*status)) CheckReadable(folder, name);
        items_.push_back({parentName + name, *status, {}});
        break;
      case TFileKind::SymbolicLink:
        items_.push_back({parentName + name, *status, Target(folder, name)});
        break;
      case TFileKind::Other:
        // A fifo, socket or device is no content: it cannot be restored as what it was.
        if (warn_) warn_("left out (not a file, folder or link): " + Shown(folder, name));
        break;
    }
  }

  static void CheckReadable(const TFolderHandle& folder, const std::string& name) {
    const THandle handle = folder.OpenFile(name);
    if (handle == kInvalidHandle)
      throw EPackError("cannot read " + Shown(folder, name) + ": " + LastErrorText());
    FileClose(handle);
  }

  static std::string Target(const TFolderHandle& folder, const std::string& name) {
    const std::optional<std::string> target = ReadLinkTarget(folder.Path() + "\\" + name);
    if (!target)
      throw EPackError("cannot read the link " + Shown(folder, name) + ": " + LastErrorText());
    return *target;
  }

  const std::function<void(const std::string&)>& warn_;
  TPackItems items_;
};

}  // namespace

TPackItems ScanFolder(const fs::path& folder, const std::function<void(const std::string&)>& warn) {
  const TFolderHandle top = TFolderHandle::Open(FromOsPath(TextOf(folder)));
  const std::optional<TFileStatus> status = top.IsOpen() ? top.Status() : std::nullopt;
  if (!status)
    throw EPackError("cannot read the folder " + TextOf(folder) + ": " + LastErrorText());
  TFolderScan scan(warn);
  scan.AddFolder(top, TextOf(folder.filename()) + "/", *status);
  return scan.Take();
}

std::string OwnNameOf(const std::string& entryName) {
  const size_t end = entryName.ends_with('/') ? entryName.size() - 1 : entryName.size();
  const size_t start = entryName.rfind('/', end - 1);
  return entryName.substr(start + 1, end - start - 1);
}
