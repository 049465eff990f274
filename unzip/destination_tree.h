#pragma once
// The destination of an extraction and the folders restored below it, reached one name at a
// time through open folder handles: no path is ever looked up again, no symbolic link is ever
// passed, and each folder is made once (private to its owner until the end) and remembered.
//
// The way from the destination to the folder in use is kept as a chain of open handles, so the
// next entry's folder costs only the names in which the two differ, and a deep name costs time
// and memory in proportion to its length. Only the deepest levels of the chain are held open (a
// process has few handles); a level above them is opened again from the one below it through
// "..", and must prove to be the folder that was left.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/folder_handle.h"

class TDestinationTree {
 public:
  // Why a folder could not be reached.
  enum class TFailure {
    None,
    ThroughLink,   // a symbolic link at a name on the way, or one still to be made there
    NotAFolder,    // something else has the name
    Moved,         // a folder already passed is no longer where it was
    CannotCreate,  // the system refused (LastErrorText says why)
  };
  static constexpr int32_t kRoot = 0;

  // root must stay open while this lives; it is the user's choice and is never changed.
  explicit TDestinationTree(const TFolderHandle& root);

  // Moves to the folder at parts (single names below the destination), making the missing ones
  // when make is set; they remember index as the entry they were made for. False when a name
  // on the way cannot be passed (Failure() says why); the chain then stays where it stopped.
  bool MoveTo(const std::vector<std::string>& parts, bool make, int32_t index = -1);
  // Moves to a folder reached before.
  bool MoveToNode(int32_t node);
  // Moves from the current folder into child, one of its folders reached before.
  bool Enter(int32_t child) { return Descend(nodes_[child].name, false, -1); }
  // Leaves the current folder for its parent. leaving runs first, on the folder left, while its
  // parent is already open: it may take away the folder's own permission to be searched.
  bool Ascend(const std::function<void(const TFolderHandle&)>& leaving = {});

  const TFolderHandle& Top() const;
  int32_t TopNode() const { return chain_.back(); }
  TFailure Failure() const { return failure_; }

  // A symbolic link will be made at name in the current folder at the end: nothing may pass
  // through that name meanwhile.
  void ReserveForLink(const std::string& name);

  // The folders reached so far, the destination (kRoot) first and every folder after its
  // parent.
  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }
  int32_t Parent(int32_t node) const { return nodes_[node].parent; }
  const std::string& Name(int32_t node) const { return nodes_[node].name; }
  // Made by this run, for the entry given then; -1 for a folder that was there already.
  std::optional<int32_t> MadeFor(int32_t node) const;

  // Runs on each folder found already there, when it is first reached.
  std::function<void(const TFolderHandle&)> OnFoundExisting;

 private:
  struct TNode {
    int32_t parent;
    std::string name;
    TFolderId id;
    int32_t madeFor;  // -1: found, not made
    bool made;
  };
  struct TKeyHash {
    size_t operator()(const std::pair<int32_t, std::string>& key) const {
      return std::hash<std::string>()(key.second) * 31 + static_cast<size_t>(key.first);
    }
  };

  bool Descend(const std::string& name, bool make, int32_t index);
  bool Fail(TFailure failure);
  // Closes the level that falls out of the open window as the chain grows.
  void LimitOpenLevels();

  const TFolderHandle& root_;
  std::vector<TNode> nodes_;
  std::unordered_map<std::pair<int32_t, std::string>, int32_t, TKeyHash> children_;
  std::set<std::pair<int32_t, std::string>> links_;
  std::vector<int32_t> chain_;        // node ids from the destination down
  std::vector<TFolderHandle> open_;   // parallel to chain_; level 0 is root_, never held here
  TFailure failure_ = TFailure::None;
};
