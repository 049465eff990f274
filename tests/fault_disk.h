#pragma once
// A failing disk for the fault tests of the reader and the window program: it keeps track of
// every file the platform opens, and the rules a test sets decide which reads and writes fail.

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_faults.h"

namespace testing_support {

class TFaultDisk : public TFileFaults {
 public:
  // A rule sees the file's name (system form) and the transfer's size; it returns 0 to let the
  // transfer happen (after lowering count for a short one) or an error number to fail it.
  using TRule = std::function<int(const std::string& fileName, int32_t& count)>;

  TFaultDisk() { SetFileFaults(this); }
  ~TFaultDisk() override { SetFileFaults(nullptr); }
  TFaultDisk(const TFaultDisk&) = delete;
  TFaultDisk& operator=(const TFaultDisk&) = delete;

  void Opened(const std::string& fileName, THandle handle) override { open_[handle] = fileName; }
  void Closed(THandle handle) override { open_.erase(handle); }
  int BeforeRead(THandle handle, int32_t& count) override {
    return OnRead ? OnRead(NameOf(handle), count) : 0;
  }
  int BeforeWrite(THandle handle, int32_t& count) override {
    return OnWrite ? OnWrite(NameOf(handle), count) : 0;
  }

  // The names of the files still open.
  std::vector<std::string> OpenFiles() const {
    std::vector<std::string> names;
    for (const auto& [handle, name] : open_) names.push_back(name);
    return names;
  }

  // A rule for files whose name contains part: the disk holds room more bytes, then is full.
  static TRule FillsUp(std::string part, int64_t room) {
    return [part = std::move(part), room](const std::string& name, int32_t& count) mutable {
      if (name.find(part) == std::string::npos) return 0;
      if (room == 0) return ENOSPC;
      if (count > room) count = static_cast<int32_t>(room);
      room -= count;
      return 0;
    };
  }

  TRule OnRead;
  TRule OnWrite;

 private:
  std::string NameOf(THandle handle) const {
    const auto found = open_.find(handle);
    return found == open_.end() ? std::string() : found->second;
  }

  std::map<THandle, std::string> open_;
};

}  // namespace testing_support
