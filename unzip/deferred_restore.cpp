#include "unzip/deferred_restore.h"

#include <utility>

#include "support/dos_date_time.h"

namespace {

constexpr uint8_t kUnixHost = 3;

}  // namespace

TEntryTime EntryTimeOf(const TZipHeaderInfo& entry) {
  // A UTC time is exact and means the same in every time zone; the DOS time is local and
  // counts in two seconds, so it serves only where no header carries the former. A folder's
  // local header is never read: its time is the central header's.
  return {entry.ModifiedTimeUtc, ValidDosDateTime(entry.FileDateTime)};
}

std::optional<uint32_t> EntryModeOf(const TZipHeaderInfo& entry, bool retain) {
  const uint32_t mode = entry.ExternalAttributes >> 16;
  if (!retain || (entry.VersionMadeBy >> 8) != kUnixHost || mode == 0) return std::nullopt;
  return mode & 0777;
}

void TDeferredRestore::AddLink(TDestinationTree& tree, const std::string& name,
                               const std::string& path, const std::string& target, int32_t index,
                               const TEntryTime& time) {
  tree.ReserveForLink(name);
  links_.push_back({tree.TopNode(), name, path, target, index, time});
}

void TDeferredRestore::MakeLinks(
    TDestinationTree& tree,
    const std::function<void(int32_t, const std::string&, bool, bool)>& done) {
  for (const TLink& link : links_) {
    bool made = tree.MoveToNode(link.node);
    bool dated = made;
    if (made) {
      const TFolderHandle& folder = tree.Top();
      const std::optional<TFileStatus> existing = folder.Status(link.name);
      if (existing && existing->Kind != TFileKind::Directory) folder.Remove(link.name);
      made = folder.MakeLink(link.target, link.name);
      dated = made && (!link.time.Utc || folder.SetLinkModifiedTimeUtc(link.name, *link.time.Utc));
    }
    done(link.index, link.path, made, dated);
  }
  links_.clear();
}

void TDeferredRestore::AddFolder(int32_t node, int32_t index, const TEntryTime& time,
                                 std::optional<uint32_t> mode) {
  folders_[node] = {index, time, mode};
}

void TDeferredRestore::FinishFolders(
    TDestinationTree& tree, uint32_t defaultMode,
    const std::function<void(int32_t, const std::string&)>& failed) {
  // Only the branches that lead to a folder with something due are walked; each folder is
  // entered once, and left (with its bits and time set) once everything below it is done.
  const int32_t count = tree.NodeCount();
  std::vector<bool> due(static_cast<size_t>(count), false);
  for (int32_t node = 1; node < count; ++node)
    due[node] = folders_.count(node) > 0 || tree.MadeFor(node).has_value();
  for (int32_t node = count - 1; node > TDestinationTree::kRoot; --node)
    if (due[node]) due[tree.Parent(node)] = true;
  std::vector<std::vector<int32_t>> children(static_cast<size_t>(count));
  for (int32_t node = 1; node < count; ++node)
    if (due[node]) children[tree.Parent(node)].push_back(node);
  if (!tree.MoveToNode(TDestinationTree::kRoot)) return;
  std::vector<std::pair<int32_t, size_t>> stack{{TDestinationTree::kRoot, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next < children[node].size()) {
      const int32_t child = children[node][next++];
      if (tree.Enter(child))
        stack.emplace_back(child, 0);
      else
        failed(IndexOf(tree, child), tree.Top().Path() + "\\" + tree.Name(child));
      continue;
    }
    const int32_t done = node;
    stack.pop_back();
    if (done == TDestinationTree::kRoot) break;
    bool finished = false;
    std::string path;
    const bool left = tree.Ascend([&](const TFolderHandle& folder) {
      finished = Finish(tree, done, folder, defaultMode);
      path = folder.Path();
    });
    if (!left || !finished) failed(IndexOf(tree, done), left ? path : tree.Top().Path());
    // A folder that cannot be left leaves the chain stuck below: nothing above can be reached.
    if (!left) break;
  }
  folders_.clear();
}

bool TDeferredRestore::Finish(const TDestinationTree& tree, int32_t node,
                              const TFolderHandle& folder, uint32_t defaultMode) const {
  const auto entry = folders_.find(node);
  std::optional<uint32_t> mode;
  if (entry != folders_.end()) mode = entry->second.mode;
  if (!mode && tree.MadeFor(node)) mode = defaultMode;
  bool finished = !mode || folder.SetPermissions(*mode);
  if (entry != folders_.end()) finished = SetTime(folder, entry->second.time) && finished;
  return finished;
}

int32_t TDeferredRestore::IndexOf(const TDestinationTree& tree, int32_t node) const {
  const auto entry = folders_.find(node);
  if (entry != folders_.end()) return entry->second.index;
  return tree.MadeFor(node).value_or(-1);
}

bool TDeferredRestore::SetTime(THandle handle, const TEntryTime& time) {
  if (time.Utc) return SetModifiedTimeUtc(handle, *time.Utc) == 0;
  return FileSetDate(handle, static_cast<int32_t>(time.Dos)) == 0;
}

bool TDeferredRestore::SetTime(const TFolderHandle& folder, const TEntryTime& time) {
  if (time.Utc) return folder.SetModifiedTimeUtc(*time.Utc);
  return folder.SetModifiedTimeDos(static_cast<int32_t>(time.Dos));
}
