#include "unzip/deferred_restore.h"

#include <algorithm>

#include "platform/file_permissions.h"
#include "platform/file_services.h"
#include "platform/file_status.h"

bool TDeferredRestore::PassesThroughLink(const std::string& base, const std::string& path) {
  size_t cut = path.find('\\', base.size());
  while (cut != std::string::npos) {
    const std::string directory = path.substr(0, cut);
    if (!directory.empty() && !plain_dirs_.count(directory)) {
      if (link_paths_.count(directory) || IsLink(directory)) return true;
      plain_dirs_.insert(directory);
    }
    cut = path.find('\\', cut + 1);
  }
  return false;
}

bool TDeferredRestore::IsLink(const std::string& path) {
  const std::optional<TFileStatus> status = LinkStatus(path);
  return status && status->Kind == TFileKind::SymbolicLink;
}

void TDeferredRestore::AddLink(const std::string& path, const std::string& target, int32_t index,
                               const TEntryTime& time) {
  links_.push_back({path, target, index, time});
  link_paths_.insert(path);
}

void TDeferredRestore::MakeLinks(
    const std::function<void(int32_t, const std::string&, bool)>& done) {
  for (const TLink& link : links_) {
    const std::optional<TFileStatus> existing = LinkStatus(link.path);
    if (existing && existing->Kind != TFileKind::Directory) DeleteFile(link.path);
    const bool made = CreateSymbolicLink(link.target, link.path);
    if (made) SetTime(link.path, link.time, true);
    done(link.index, link.path, made);
  }
  links_.clear();
  link_paths_.clear();
}

void TDeferredRestore::AddFolder(const std::string& path, const TEntryTime& time,
                                 std::optional<uint32_t> mode) {
  folders_.push_back({path, time, mode});
}

void TDeferredRestore::FinishFolders() {
  const auto depth = [](const TFolder& folder) {
    return std::count(folder.path.begin(), folder.path.end(), '\\');
  };
  std::stable_sort(folders_.begin(), folders_.end(),
                   [&](const TFolder& a, const TFolder& b) { return depth(a) > depth(b); });
  for (const TFolder& folder : folders_) {
    if (folder.mode) FileSetPermissions(folder.path, *folder.mode);
    SetTime(folder.path, folder.time);
  }
  folders_.clear();
}

void TDeferredRestore::SetTime(const std::string& path, const TEntryTime& time, bool ofLink) {
  if (time.Utc)
    SetModifiedTimeUtc(path, *time.Utc, ofLink);
  else if (!ofLink)
    FileSetDate(path, static_cast<int32_t>(time.Dos));
}

void TDeferredRestore::SetTime(THandle handle, const TEntryTime& time) {
  if (time.Utc)
    SetModifiedTimeUtc(handle, *time.Utc);
  else
    FileSetDate(handle, static_cast<int32_t>(time.Dos));
}
