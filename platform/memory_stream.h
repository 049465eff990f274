#pragma once
// A growable stream held in memory.

#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

class TMemoryStream : public TStream {
 public:
  std::string ClassName() const override { return "TMemoryStream"; }

  int32_t Read(void* buffer, int32_t count) override;
  // Writing past the end grows the stream; a gap left by a seek past the end reads as zeros.
  int32_t Write(const void* buffer, int32_t count) override;
  // Any position from 0 on is accepted; a negative target returns -1 and does not move.
  int64_t Seek64(int64_t offset, int origin) override;
  void SetSize(int64_t newSize) override;

  void Clear();
  char* Memory() { return data_.data(); }
  const char* Memory() const { return data_.data(); }
  std::string_view View() const { return {data_.data(), data_.size()}; }
  // Writes the whole content to a stream / a new or truncated file.
  void SaveToStream(TStream& stream) const;
  void SaveToFile(const std::string& fileName) const;
  // Replaces the content with the whole of the stream / file; the position goes to 0.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);

 private:
  std::vector<char> data_;
  int64_t position_ = 0;
};
