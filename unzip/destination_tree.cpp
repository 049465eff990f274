/*
 * Records every folder reached as a node (parent, name, identity), indexed by parent and name, and
 * keeps the chain of nodes from the destination to the current folder with a handle per level.
 * MoveTo ascends to the deepest level it shares with the requested names, then Descend opens or
 * makes each further one and checks it against its record.
 */
#include "unzip/destination_tree.h"

#include <algorithm>

namespace {

// Open levels of the chain below the destination: enough for every ordinary tree, few enough
// to leave the process most of its handles.
constexpr size_t kOpenLevels = 32;

}  // namespace

TDestinationTree::TDestinationTree(const TFolderHandle& root) : root_(root) {
  nodes_.push_back({-1, "", root.Id(), -1, false});
  chain_.push_back(kRoot);
  open_.emplace_back();
}

const TFolderHandle& TDestinationTree::Top() const {
  return chain_.size() == 1 ? root_ : open_.back();
}

std::optional<int32_t> TDestinationTree::MadeFor(int32_t node) const {
  if (!nodes_[node].made) return std::nullopt;
  return nodes_[node].madeFor;
}

bool TDestinationTree::Fail(TFailure failure) {
  failure_ = failure;
  return false;
}

bool TDestinationTree::MoveTo(const std::vector<std::string>& parts, bool make, int32_t index) {
  failure_ = TFailure::None;
  size_t common = 0;
  // Only names are compared here; Descend checks identities. A chain root/a/b/c with parts a/b/x
  // gives common 2: one ascent to b, then a descent into x.
  while (common < parts.size() && common + 1 < chain_.size() &&
         nodes_[chain_[common + 1]].name == parts[common])
    ++common;
  while (chain_.size() > common + 1)
    if (!Ascend()) return false;
  for (size_t i = common; i < parts.size(); ++i)
    if (!Descend(parts[i], make, index)) return false;
  return true;
}

bool TDestinationTree::MoveToNode(int32_t node) {
  std::vector<std::string> parts;
  for (int32_t at = node; at != kRoot; at = nodes_[at].parent) parts.push_back(nodes_[at].name);
  std::reverse(parts.begin(), parts.end());
  return MoveTo(parts, false);
}

bool TDestinationTree::Ascend(const std::function<void(const TFolderHandle&)>& leaving) {
  const size_t level = chain_.size() - 1;
  if (level == 0) return false;
  // Level 1's parent is root_, which is always open; a higher level closed by LimitOpenLevels is
  // reopened through its child and must carry the identity recorded for it.
  if (level > 1 && !open_[level - 1].IsOpen()) {
    TFolderHandle parent = open_[level].OpenParent();
    if (!parent.IsOpen() || !(parent.Id() == nodes_[chain_[level - 1]].id))
      return Fail(TFailure::Moved);
    open_[level - 1] = std::move(parent);
  }
  if (leaving) leaving(open_[level]);
  chain_.pop_back();
  open_.pop_back();
  return true;
}

void TDestinationTree::ReserveForLink(const std::string& name) { links_.emplace(TopNode(), name); }

bool TDestinationTree::Descend(const std::string& name, bool make, int32_t index) {
  const TFolderHandle& top = Top();
  std::pair<int32_t, std::string> key{TopNode(), name};
  // A reserved name fails before any lookup, even while no link is there yet.
  if (links_.count(key)) return Fail(TFailure::ThroughLink);
  bool made = false;
  TFolderHandle child = top.OpenFolder(name);
  if (!child.IsOpen()) {
    const TFailureKind kind = LastFailureKind();
    if (kind == TFailureKind::ThroughLink) return Fail(TFailure::ThroughLink);
    if (kind != TFailureKind::NotFound || !make) {
      const std::optional<TFileStatus> status = top.Status(name);
      return Fail(status && status->Kind != TFileKind::Directory ? TFailure::NotAFolder
                                                                 : TFailure::CannotCreate);
    }
    made = top.MakeFolder(name);
    // NameTaken means something appeared there meanwhile; it is accepted only if it now opens as a
    // folder, and it is then recorded as found, not made.
    if (!made && LastFailureKind() != TFailureKind::NameTaken) return Fail(TFailure::CannotCreate);
    // Made here, or by someone else in between: either way it must open as a folder now.
    child = top.OpenFolder(name);
    if (!child.IsOpen())
      return Fail(LastFailureKind() == TFailureKind::ThroughLink ? TFailure::ThroughLink
                                                                 : TFailure::CannotCreate);
  }
  const TFolderId id = child.Id();
  int32_t node;
  if (const auto found = children_.find(key); found != children_.end()) {
    node = found->second;
    // A name reached before must still hold the same folder; a replacement fails as Moved.
    if (!(nodes_[node].id == id)) return Fail(TFailure::Moved);
  } else {
    node = static_cast<int32_t>(nodes_.size());
    nodes_.push_back({TopNode(), name, id, made ? index : -1, made});
    children_.emplace(std::move(key), node);
    if (!made && OnFoundExisting) OnFoundExisting(child);
  }
  chain_.push_back(node);
  open_.push_back(std::move(child));
  LimitOpenLevels();
  return true;
}

void TDestinationTree::LimitOpenLevels() {
  // At a chain of 34 nodes, level 1 gets an empty handle while levels 2 to 33 stay open.
  if (chain_.size() > kOpenLevels + 1) open_[chain_.size() - 1 - kOpenLevels] = TFolderHandle();
}
