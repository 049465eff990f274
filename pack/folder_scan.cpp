#include "pack/folder_scan.h"

#include <algorithm>
#include <cstring>

#include "pack/zip_writer.h"
#include "platform/file_paths.h"
#include "platform/file_services.h"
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

// The reader turns "/" into "\" and splits there, so a "\" inside a name would
// become a directory level of its own; a name that is no UTF-8 would be stored
// under a false flag.
std::string EntryNameOf(const fs::path& path) {
  const std::string name = TextOf(path.filename());
  if (name.find('\\') != std::string::npos) {
    throw EPackError("cannot pack " + TextOf(path) + ": its name contains a backslash");
  }
  if (!IsValidUtf8(name))
    throw EPackError("cannot pack " + TextOf(path) + ": its name is not UTF-8");
  return name;
}

std::vector<fs::path> SortedChildren(const fs::path& dir) {
  std::error_code error;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    children.push_back(it->path());
  }
  if (error) throw EPackError("cannot read the folder " + TextOf(dir) + ": " + error.message());
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    return TextOf(a.filename()) < TextOf(b.filename());
  });
  return children;
}

TFileStatus StatusOf(const fs::path& path) {
  const std::optional<TFileStatus> status = LinkStatus(FromOsPath(TextOf(path)));
  if (!status) throw EPackError("cannot read " + TextOf(path) + ": " + LastErrorText());
  return *status;
}

// A file that cannot be opened is refused now, not after the files before it were packed.
void CheckReadable(const fs::path& path) {
  const THandle handle = FileOpen(FromOsPath(TextOf(path)), fmOpenRead);
  if (handle == kInvalidHandle)
    throw EPackError("cannot read " + TextOf(path) + ": " + LastErrorText());
  FileClose(handle);
}

class TFolderScan {
 public:
  explicit TFolderScan(const std::function<void(const std::string&)>& warn) : warn_(warn) {}

  void AddFolder(const fs::path& dir, const std::string& entryName, const TFileStatus& status) {
    items_.push_back({entryName, dir, status, {}});
    for (const fs::path& child : SortedChildren(dir)) AddChild(child, entryName);
  }

  std::vector<TPackItem> Take() { return std::move(items_); }

 private:
  void AddChild(const fs::path& child, const std::string& parentName) {
    const std::string name = parentName + EntryNameOf(child);
    const TFileStatus status = StatusOf(child);
    switch (status.Kind) {
      case TFileKind::Directory:
        AddFolder(child, name + "/", status);
        break;
      case TFileKind::Regular:
        CheckReadable(child);
        items_.push_back({name, child, status, {}});
        break;
      case TFileKind::SymbolicLink:
        items_.push_back({name, child, status, Target(child)});
        break;
      case TFileKind::Other:
        // A fifo, socket or device is no content: it cannot be restored as what it was.
        if (warn_) warn_("left out (not a file, folder or link): " + TextOf(child));
        break;
    }
  }

  static std::string Target(const fs::path& link) {
    const std::optional<std::string> target = ReadLinkTarget(FromOsPath(TextOf(link)));
    if (!target) throw EPackError("cannot read the link " + TextOf(link) + ": " + LastErrorText());
    return *target;
  }

  const std::function<void(const std::string&)>& warn_;
  std::vector<TPackItem> items_;
};

}  // namespace

std::vector<TPackItem> ScanFolder(const fs::path& folder,
                                  const std::function<void(const std::string&)>& warn) {
  TFolderScan scan(warn);
  scan.AddFolder(folder, TextOf(folder.filename()) + "/", StatusOf(folder));
  return scan.Take();
}
