#include "unzip/deferred_restore.h"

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

void TDeferredRestore::AddLink(const std::string& path, const std::string& target, int32_t index) {
  links_.push_back({path, target, index});
  link_paths_.insert(path);
}

void TDeferredRestore::MakeLinks(
    const std::function<void(int32_t, const std::string&, bool)>& done) {
  for (const TLink& link : links_) {
    const std::optional<TFileStatus> existing = LinkStatus(link.path);
    if (existing && existing->Kind != TFileKind::Directory) DeleteFile(link.path);
    done(link.index, link.path, CreateSymbolicLink(link.target, link.path));
  }
  links_.clear();
  link_paths_.clear();
}
