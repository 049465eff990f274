#include "pack/folder_packer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "pack/folder_scan.h"
#include "pack/handle_output.h"
#include "pack/zip_writer.h"
#include "platform/file_paths.h"
#include "platform/file_permissions.h"
#include "platform/folder_handle.h"
#include "platform/host_system.h"
#include "platform/local_time.h"
#include "platform/path_text.h"
#include "platform/staging.h"
#include "support/payload_trailer.h"
#include "unzip/extra_field.h"

namespace fs = std::filesystem;

namespace {

// The sealed entry says nothing of the folder: a neutral name, and a private file's mode for
// whoever takes it out with another tool.
constexpr const char* kSealedEntryName = "folder.zip";
constexpr uint32_t kSealedEntryMode = 0100600;

// The DOS time is local: readers that know nothing of the UTC field beside it show the time
// the packer's clock showed.
uint32_t DosDateTime(int64_t seconds) {
  const std::optional<TLocalTime> local = LocalTimeOf(seconds);
  if (!local || local->Year < 1980) return (1 << 5 | 1) << 16;  // 1980-01-01 00:00
  if (local->Year > 2107) return 0xFF9FBF7D;                    // 2107-12-31 23:59:58
  const uint32_t date =
      static_cast<uint32_t>((local->Year - 1980) << 9 | local->Month << 5 | local->Day);
  const uint32_t time = static_cast<uint32_t>(local->Hour << 11 | local->Minute << 5 |
                                              std::min(local->Second, 59) / 2);
  return date << 16 | time;
}

TEntryMeta MetaOf(const TFileStatus& status) {
  return {DosDateTime(status.ModifiedSeconds), status.Mode, status.ModifiedSeconds, status.Size};
}

// The folders above the entry being written, held open from the packed folder down, so that
// each file is opened by its own name in its open folder. Entries come folder first, then its
// content depth first: a folder entry of depth n replaces everything from depth n down.
class TOpenFolders {
 public:
  explicit TOpenFolders(const fs::path& folder) : root_(TextOf(folder)) {}

  // The open folder of an entry: the top folder for "top/name", "top/sub/" for "top/sub/name".
  const std::shared_ptr<const TFolderHandle>& FolderOf(const std::string& entryName) const {
    return open_.at(DepthOf(entryName) - 1);
  }

  void Enter(const std::string& folderEntryName) {
    const size_t depth = DepthOf(folderEntryName);
    open_.resize(depth - 1);
    TFolderHandle folder = open_.empty() ? TFolderHandle::Open(FromOsPath(root_))
                                         : open_.back()->OpenFolder(OwnNameOf(folderEntryName));
    if (!folder.IsOpen()) {
      const std::string shown =
          open_.empty() ? root_
                        : ToOsPath(open_.back()->Path() + "\\" + OwnNameOf(folderEntryName));
      throw EPackError("cannot read the folder " + shown + ": " + LastErrorText());
    }
    open_.push_back(std::make_shared<const TFolderHandle>(std::move(folder)));
  }

 private:
  // Folders above a name and the name itself when it is a folder: "top/" 1, "top/a" 1.
  static size_t DepthOf(const std::string& entryName) {
    return static_cast<size_t>(std::count(entryName.begin(), entryName.end(), '/'));
  }

  std::string root_;
  std::vector<std::shared_ptr<const TFolderHandle>> open_;
};

void WriteItem(TZipWriter& writer, TOpenFolders& folders, const TPackItem& item) {
  const TEntryMeta meta = MetaOf(item.Status);
  switch (item.Status.Kind) {
    case TFileKind::Directory:
      folders.Enter(item.EntryName);
      writer.AddDirectory(item.EntryName, meta);
      break;
    case TFileKind::SymbolicLink:
      writer.AddLink(item.EntryName, item.LinkTarget, meta);
      break;
    default:
      writer.AddFile(item.EntryName, {folders.FolderOf(item.EntryName), OwnNameOf(item.EntryName)},
                     meta);
      break;
  }
}

std::string BaseNameOf(const fs::path& file) {
  const std::string name = TextOf(file.filename());
  return name.substr(0, name.find('.'));
}

void CheckFolderName(const std::string& name) {
  // The packed copy finds its folder's name in its own file name up to the
  // first ".", and splits paths at "\" and ":".
  if (name.empty() || name.find_first_of(".\\:") != std::string::npos) {
    throw EPackError("the folder name \"" + name +
                     "\" cannot be restored under its own name: it must not contain \".\", \"\\\" "
                     "or \":\"");
  }
}

bool IsInside(const fs::path& child, const fs::path& folder) {
  const auto rel = child.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

fs::path CheckRequest(const TPackRequest& request, fs::path& folder) {
  if (request.Password.empty()) throw EPackError("the password must not be empty");
  const auto& pw = request.Password;
  if (static_cast<unsigned char>(pw.front()) <= 32 || static_cast<unsigned char>(pw.back()) <= 32) {
    // The program trims what the user types, so such a password could never be entered.
    throw EPackError("the password must not begin or end with a blank or a control character");
  }
  std::error_code error;
  if (!fs::is_directory(request.Folder, error)) {
    throw EPackError("no such folder: " + TextOf(request.Folder));
  }
  folder = fs::canonical(request.Folder);
  const std::string name = TextOf(folder.filename());
  CheckFolderName(name);
  fs::path output = request.Output.empty() ? DefaultOutputOf(folder, request.Target)
                                           : fs::absolute(request.Output);
  if (BaseNameOf(output) != name) {
    throw EPackError("the output's name must be \"" + name + "\" or begin with \"" + name +
                     ".\", because the program restores the folder named before the first \".\"");
  }
  if (fs::is_directory(output, error)) throw EPackError(TextOf(output) + " is a directory");
  if (fs::exists(fs::symlink_status(output, error)) && !request.Force) {
    throw EPackError(TextOf(output) + " already exists (use --force to replace it)");
  }
  if (IsInside(fs::weakly_canonical(output), folder)) {
    throw EPackError("the output must not lie inside the folder it packs");
  }
  if (!fs::is_regular_file(request.Program, error)) {
    throw EPackError("the folder-decrypt program was not found at " + TextOf(request.Program) +
                     " (use --program PATH)");
  }
  return output;
}

void CopyProgram(const fs::path& program, std::ostream& out) {
  std::ifstream in(program, std::ios::binary);
  std::vector<char> buffer(65536);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    out.write(buffer.data(), in.gcount());
  }
  if (!out) throw EPackWriteError("cannot write the copy of " + TextOf(program));
  if (!in.eof()) throw EPackError("cannot copy " + TextOf(program));
}

void WriteTrailer(std::ostream& out, int64_t archiveLength) {
  const std::string trailer = payload_trailer::Encode(static_cast<uint64_t>(archiveLength));
  out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
}

// Closes the staged copy's handle however the writing ends; the staged file removes its name.
class THandleCloser {
 public:
  explicit THandleCloser(THandle handle) : handle_(handle) {}
  ~THandleCloser() { Close(); }
  THandleCloser(const THandleCloser&) = delete;
  THandleCloser& operator=(const THandleCloser&) = delete;
  void Close() {
    if (handle_ != kInvalidHandle) FileClose(handle_);
    handle_ = kInvalidHandle;
  }

 private:
  THandle handle_;
};

// The Windows program makes no links (they need a privilege, and where they point is the
// archive's choice): a copy for Windows carries none, and says which it left out.
void LeaveOutLinks(const fs::path& folder, TPackItems& items, int64_t& leftOut,
                   const std::function<void(const std::string&)>& warn) {
  std::erase_if(items, [&](const TPackItem& item) {
    if (item.Status.Kind != TFileKind::SymbolicLink) return false;
    ++leftOut;
    if (warn)
      warn("left out " + TextOf(folder.parent_path() / PathOf(item.EntryName)) +
           ": a Windows copy restores no links");
    return true;
  });
}

// What the packing reads: every file once.
uint64_t BytesToRead(const TPackItems& items) {
  uint64_t total = 0;
  for (const TPackItem& item : items)
    if (item.Status.Kind == TFileKind::Regular) total += item.Status.Size;
  return total;
}

// Counts the chunks read for the request's progress and asks for its cancel between them.
std::function<void(size_t)> ChunkObserver(const TPackRequest& request, uint64_t total) {
  if (!request.OnProgress && !request.Canceled) return {};
  auto done = std::make_shared<std::atomic<uint64_t>>(0);
  return [&request, total, done](size_t bytes) {
    if (request.Canceled && request.Canceled()) throw EPackCanceled();
    const uint64_t now = done->fetch_add(bytes) + bytes;
    if (request.OnProgress) request.OnProgress(now, total);
  };
}

// The folder's archive, every entry encrypted with cipher (or none); returns its length.
int64_t WriteArchive(std::ostream& out, const std::string& password, TPackCipher cipher,
                     const TPackRequest& request, const fs::path& folder, const TPackItems& items) {
  TZipWriter writer(out, password, cipher, request.Writer);
  writer.OnRead = ChunkObserver(request, BytesToRead(items));
  TOpenFolders folders(folder);
  for (const TPackItem& item : items) {
    if (request.OnEntry) request.OnEntry(item.EntryName);
    WriteItem(writer, folders, item);
  }
  return writer.Finish();
}

// What the inner archive of these items can grow to: the data deflated (which adds a little per
// block at worst), each entry's headers, data descriptor and central header, and the end records.
uint64_t InnerArchiveBound(const TPackItems& items) {
  constexpr uint64_t kPerEntry = 256;
  constexpr uint64_t kEnd = 1024;
  uint64_t bound = kEnd;
  for (const TPackItem& item : items) {
    const uint64_t data =
        item.Status.Kind == TFileKind::Regular ? item.Status.Size : item.LinkTarget.size();
    bound += data + (data >> 10) + kPerEntry + 2 * item.EntryName.size();
  }
  return bound;
}

// A sealed payload: the folder's archive, its entries in the clear, written straight through
// the encryption into the one entry of the outer archive, which a field marks as sealed. The
// outer entry's name, size and time are all anyone learns without the password.
int64_t WriteSealedArchive(std::ostream& out, const TPackRequest& request, const fs::path& folder,
                           const TPackItems& items) {
  // No worker of its own: the inner writer's workers do the deflating.
  TZipWriter outer(out, request.Password, TPackCipher::Sealed, {1, request.Writer.Random});
  TEntryMeta meta = MetaOf(items.front().Status);
  meta.UnixMode = kSealedEntryMode;
  meta.Size = InnerArchiveBound(items);
  std::string seal;
  extra_field::Append(seal, extra_field::kSealed, extra_field::EncodeSealed());
  outer.AddEncryptedStream(kSealedEntryName, meta, seal, [&](std::ostream& inner) {
    WriteArchive(inner, {}, TPackCipher::None, request, folder, items);
  });
  return outer.Finish();
}

}  // namespace

TPackTarget NativeTarget() {
  return HostSystem() == THostSystem::Windows ? TPackTarget::Windows : TPackTarget::Linux;
}

fs::path DefaultOutputOf(const fs::path& folder, TPackTarget target) {
  const fs::path resolved = fs::weakly_canonical(fs::absolute(folder));
  const char* extension = target == TPackTarget::Windows ? ".exe" : ".run";
  return resolved.parent_path() / PathOf(TextOf(resolved.filename()) + extension);
}

TPackTarget TargetOfOutput(const fs::path& output) {
  std::string extension = TextOf(output.extension());
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".exe" ? TPackTarget::Windows : TPackTarget::Linux;
}

TPackResult PackFolder(const TPackRequest& request,
                       const std::function<void(const std::string&)>& warn) {
  fs::path folder;
  const fs::path output = CheckRequest(request, folder);
  // The whole folder is read before anything is written, so what cannot be packed is refused
  // before the first file's data are read and before any output exists.
  int64_t leftOut = 0;
  TPackItems items = ScanFolder(folder, [&](const std::string& text) {
    ++leftOut;
    if (warn) warn(text);
  });
  if (request.Target == TPackTarget::Windows) LeaveOutLinks(folder, items, leftOut, warn);
  // Written under a temporary name beside the output, made here and now by nobody else and
  // readable by its owner alone until it is complete; then it takes the output's name in one
  // step, replacing a file there only where the user agreed. A failed run leaves nothing.
  const TFolderHandle outputFolder = TFolderHandle::Open(FromOsPath(TextOf(output.parent_path())));
  if (!outputFolder.IsOpen())
    throw EPackWriteError("cannot open the folder of " + TextOf(output) + ": " + LastErrorText());
  TStagedFile::SweepStale(outputFolder);
  TStagedFile staged(outputFolder, FromOsPath(TextOf(output.filename())));
  if (staged.Handle() == kInvalidHandle)
    throw EPackWriteError("cannot create a file beside " + TextOf(output) + ": " + LastErrorText());
  const std::string temporary =
      TextOf(output.parent_path() / PathOf(ToOsPath(staged.TemporaryName())));
  THandleCloser closer(staged.Handle());
  TPackResult result;
  try {
    THandleOutput out(staged.Handle());
    CopyProgram(request.Program, out);
    result.ArchiveLength =
        request.Cipher == TPackCipher::Sealed
            ? WriteSealedArchive(out, request, folder, items)
            : WriteArchive(out, request.Password, request.Cipher, request, folder, items);
    result.Entries = static_cast<int64_t>(items.size());
    WriteTrailer(out, result.ArchiveLength);
    out.flush();
    if (!out) throw EPackWriteError("cannot write " + temporary + ": " + LastErrorText());
  } catch (const fs::filesystem_error& e) {
    throw EPackError(e.what());
  }
  // A program: everybody may run it, as a copy made by any other means could be.
  if (FileSetPermissions(staged.Handle(), 0755) != 0)
    throw EPackWriteError("cannot make " + temporary + " executable: " + LastErrorText());
  closer.Close();
  if (!staged.Commit(request.Force ? TReplace::Allowed : TReplace::Never)) {
    if (LastFailureKind() == TFailureKind::NameTaken)
      throw EPackError(TextOf(output) + " already exists (use --force to replace it)");
    throw EPackWriteError("cannot give " + temporary + " its name " + TextOf(output) + ": " +
                          LastErrorText());
  }
  result.Folder = folder;
  result.Output = output;
  result.LeftOut = leftOut;
  return result;
}
