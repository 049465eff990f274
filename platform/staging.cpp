#include "platform/staging.h"

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/process.h"
#include "platform/random_bytes.h"

namespace {

constexpr std::string_view kFolderMark = ".restoring-";
constexpr std::string_view kFileMark = ".part-";
constexpr size_t kShownBytes = 100;
constexpr size_t kRandomChars = 6;
constexpr std::string_view kAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Names are drawn again when taken; a folder where this many are all taken is under attack or
// full of leftovers that are not ours, and the run gives up.
constexpr int kAttempts = 100;

// The first bytes of name, cut before a character's continuation bytes.
std::string_view Shown(std::string_view name) {
  if (name.size() <= kShownBytes) return name;
  size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

std::string Prefix(std::string_view name, std::string_view mark) {
  std::string prefix = ".";
  prefix += Shown(name);
  prefix += mark;
  return prefix;
}

// The process number and a random number, drawn once and then counted on for each name: a run
// that stages many files asks the system for neither per file. Whoever saw one name can guess
// the next, which buys nothing: every name is made exclusively, and after a name found taken
// fresh randomness is added to the number.
std::optional<std::string> FreshName(std::string_view name, std::string_view mark,
                                     bool redraw) {
  static const std::string process = std::to_string(CurrentProcessId());
  static std::atomic<uint64_t> next{0};
  static std::atomic<bool> drawn{false};
  if (redraw || !drawn.load()) {
    uint8_t random[sizeof(uint64_t)];
    if (!FillRandom(random, sizeof random)) return std::nullopt;
    uint64_t number = 0;
    for (const uint8_t byte : random) number = number << 8 | byte;
    next.fetch_add(number);
    drawn.store(true);
  }
  std::string fresh = Prefix(name, mark) + process + "-";
  uint64_t digits = next.fetch_add(1);
  for (size_t i = 0; i < kRandomChars; ++i, digits /= kAlphabet.size())
    fresh += kAlphabet[digits % kAlphabet.size()];
  return fresh;
}

// The process number in a name made by FreshName after prefix; nothing for any other name.
std::optional<int64_t> MakerOf(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 ||
      name.size() - dash - 1 != kRandomChars)
    return std::nullopt;
  int64_t process = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    process = process * 10 + (c - '0');
  }
  for (const char c : name.substr(dash + 1))
    if (kAlphabet.find(c) == std::string_view::npos) return std::nullopt;
  return process;
}

// Whether name in folder is a leftover of a run that is gone: made by FreshName, of the kind
// expected, ours, and its process no longer runs.
bool IsStale(const TFolderHandle& folder, const std::string& name, std::string_view prefix,
             TFileKind kind) {
  const std::optional<int64_t> process = MakerOf(name, prefix);
  if (!process || *process == CurrentProcessId() || ProcessRuns(*process)) return false;
  const std::optional<TFileStatus> status = folder.Status(name);
  return status && status->Kind == kind && status->OwnedByUser;
}

}  // namespace

TStagingFolder::TStagingFolder(const TFolderHandle& parent, std::string target)
    : parent_(parent), target_(std::move(target)) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::optional<std::string> name = FreshName(target_, kFolderMark, attempt > 0);
    if (!name) return;
    if (parent_.MakeFolder(*name)) {
      name_ = std::move(*name);
      folder_ = parent_.OpenFolder(name_);
      // Made but not openable (taken away at once): it is not ours to use any more.
      if (!folder_.IsOpen()) parent_.RemoveFolder(name_);
      return;
    }
    if (LastFailureKind() != TFailureKind::NameTaken) return;
  }
}

TStagingFolder::~TStagingFolder() { Discard(); }

bool TStagingFolder::Commit() {
  if (!Made() || committed_) return Made() && committed_;
  committed_ = parent_.Rename(name_, parent_, target_, TReplace::Never);
  return committed_;
}

bool TStagingFolder::Discard() {
  if (!Made() || committed_) return true;
  // The content goes through the open folder, which is ours whatever its name leads to by now;
  // the name itself only by removing an empty folder.
  folder_.SetPermissions(0700);
  if (const std::optional<std::vector<std::string>> names = folder_.Names()) {
    for (const std::string& name : *names) {
      const std::optional<TFileStatus> status = folder_.Status(name);
      if (status && status->Kind == TFileKind::Directory)
        folder_.RemoveTree(name);
      else
        folder_.Remove(name);
    }
  }
  // Closed, it is no longer Made(): a later call (the destructor's) has nothing left to do.
  folder_ = TFolderHandle();
  return parent_.RemoveFolder(name_);
}

int TStagingFolder::SweepStale(const TFolderHandle& parent, std::string_view target) {
  const std::optional<std::vector<std::string>> names = parent.Names();
  if (!names) return 0;
  const std::string prefix = Prefix(target, kFolderMark);
  int removed = 0;
  for (const std::string& name : *names)
    if (IsStale(parent, name, prefix, TFileKind::Directory) && parent.RemoveTree(name)) ++removed;
  return removed;
}

TStagedFile::TStagedFile(const TFolderHandle& folder, std::string name)
    : folder_(folder), name_(std::move(name)) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::optional<std::string> temporary = FreshName(name_, kFileMark, attempt > 0);
    if (!temporary) return;
    handle_ = folder_.CreateFile(*temporary);
    if (handle_ != kInvalidHandle) {
      temporary_ = std::move(*temporary);
      return;
    }
    if (LastFailureKind() != TFailureKind::NameTaken) return;
  }
}

TStagedFile::~TStagedFile() {
  if (handle_ != kInvalidHandle && !committed_) folder_.Remove(temporary_);
}

bool TStagedFile::Commit(TReplace replace) {
  if (handle_ == kInvalidHandle || committed_) return committed_;
  committed_ = folder_.Rename(temporary_, folder_, name_, replace);
  return committed_;
}

int TStagedFile::SweepStale(const TFolderHandle& folder) {
  const std::optional<std::vector<std::string>> names = folder.Names();
  if (!names) return 0;
  int removed = 0;
  for (const std::string& name : *names) {
    // Any name NAME: the prefix is the part up to the last mark.
    const size_t mark = name.rfind(kFileMark);
    if (mark == std::string::npos || name[0] != '.') continue;
    const std::string prefix = name.substr(0, mark + kFileMark.size());
    if (IsStale(folder, name, prefix, TFileKind::Regular) && folder.Remove(name)) ++removed;
  }
  return removed;
}
