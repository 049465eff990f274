/*
 * Stores item pointers in a hand-managed array tracked by count_ and capacity_, which Insert
 * enlarges through Grow and SetCapacity. Most changes go through virtual methods (Add calls
 * Insert, FreeAll calls FreeItem then DeleteAll), so a subclass can change where items go by
 * overriding them. The stream form is an owns byte, a little-endian 32-bit count and one registry
 * record per item, which DefineProperties exposes as a binary property.
 */
#include "support/object_list.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/platform_errors.h"
#include "support/class_registry.h"

namespace {

int32_t ReadInt32(TStream& stream) {
  uint8_t bytes[4];
  stream.ReadBuffer(bytes, 4);
  // Little-endian: the bytes 01 00 00 00 read as 1.
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | bytes[1] << 8 | bytes[2] << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

void WriteInt32(TStream& stream, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  stream.WriteBuffer(bytes, 4);
}

}  // namespace

TObjectList::~TObjectList() {
  // Items are deleted only when OwnsItems is set; the storage is released either way.
  FreeAll();
  DeleteAll();
}

TObject* TObjectList::Get(int32_t index) const {
  if (index < 0 || index >= count_) Error(index);
  return items_[index];
}

void TObjectList::Error(int32_t index) const { throw EListError::OutOfBounds(index); }

void TObjectList::Grow() {
  // Capacity grows 0, 4, 8, 16, 32, 48 and then by 16 each time.
  const int32_t delta = capacity_ > 8 ? 16 : capacity_ > 4 ? 8 : 4;
  SetCapacity(capacity_ + delta);
}

void TObjectList::Put(int32_t index, TObject* item) {
  if (index < 0 || index >= count_) Error(index);
  items_[index] = item;
}

void TObjectList::FreeItem(TObject* item) {
  if (OwnsItems) delete item;
}

int32_t TObjectList::Add(TObject* item) {
  const int32_t index = count_;
  Insert(index, item);
  return index;
}

void TObjectList::DeleteAll() {
  SetCount(0);
  SetCapacity(0);
}

int32_t TObjectList::IndexOf(const TObject* item) const {
  for (int32_t i = 0; i < count_; ++i)
    if (items_[i] == item) return i;
  return -1;
}

void TObjectList::Insert(int32_t index, TObject* item) {
  if (index < 0 || index > count_) Error(index);
  if (count_ == capacity_) Grow();
  // The slots overlap, so memmove shifts the tail one place right; appending at count_ moves no
  // bytes.
  std::memmove(items_ + index + 1, items_ + index,
               static_cast<size_t>(count_ - index) * sizeof(TObject*));
  items_[index] = item;
  ++count_;
}

void TObjectList::LoadFromStream(TStream& stream) {
  uint8_t owns;
  stream.ReadBuffer(&owns, 1);
  OwnsItems = owns != 0;
  const int32_t n = ReadInt32(stream);
  // Every item takes at least its name's length byte, so a count beyond the bytes left is
  // damage and must not reserve memory for items that cannot follow.
  const int64_t reserve = std::min<int64_t>(n, stream.Size() - stream.Position());
  // The cap keeps the sum inside int32_t; a total past MaxListSize reaches SetCapacity as
  // MaxListSize + 1, which raises the index error. A negative count reserves nothing and loads
  // nothing.
  if (reserve > capacity_ - count_)
    SetCapacity(static_cast<int32_t>(std::min<int64_t>(count_ + reserve, MaxListSize + 1LL)));
  for (int32_t i = 0; i < n; ++i) {
    // A throw from LoadObject or Add leaves earlier items in the list, while the unique_ptr frees
    // the item in hand.
    std::unique_ptr<TObject> item = LoadObject(stream);
    const int32_t before = count_;
    Add(item.get());
    // A sorted list that ignores duplicates may refuse the item; it then stays ours to free.
    if (count_ != before) item.release();
  }
}

void TObjectList::SaveToStream(TStream& stream) {
  const uint8_t owns = OwnsItems ? 1 : 0;
  stream.WriteBuffer(&owns, 1);
  WriteInt32(stream, count_);
  // A nullptr slot makes StoreObject raise EClassNotFound after the count is already written.
  for (int32_t i = 0; i < count_; ++i) StoreObject(items_[i], stream);
}

TObject* TObjectList::First() const { return Get(0); }

TObject* TObjectList::Last() const { return Get(count_ - 1); }

TObject* TObjectList::Neighbour(const TObject* item, bool forward) const {
  // On an empty list First and Last raise the index error rather than returning nullptr.
  if (!item) return forward ? First() : Last();
  const int32_t index = IndexOf(item);
  if (index < 0) throw EListError("tObject " + item->ClassName() + " not in item list");
  const int32_t next = forward ? index + 1 : index - 1;
  return next >= 0 && next < count_ ? items_[next] : nullptr;
}

void TObjectList::SetCapacity(int32_t capacity) {
  if (capacity == capacity_) return;
  // Refusing a capacity below count_ means items are never lost here; SetCount must shrink first,
  // as DeleteAll does.
  if (capacity < count_ || capacity > MaxListSize) Error(capacity);
  TObject** storage = capacity > 0 ? new TObject*[static_cast<size_t>(capacity)] : nullptr;
  // An empty list may have no storage yet, and memcpy wants a real source even for no bytes.
  if (storage && count_ > 0)
    std::memcpy(storage, items_, static_cast<size_t>(count_) * sizeof(TObject*));
  delete[] items_;
  items_ = storage;
  capacity_ = capacity;
}

void TObjectList::SetCount(int32_t count) {
  if (count < 0 || count > MaxListSize) Error(count);
  if (count > capacity_) SetCapacity(count);
  // Only new slots are cleared; shrinking leaves the dropped items unfreed.
  for (int32_t i = count_; i < count; ++i) items_[i] = nullptr;
  count_ = count;
}

void TObjectList::FreeAll() {
  for (int32_t i = 0; i < count_; ++i) FreeItem(items_[i]);
  DeleteAll();
}

void TObjectList::DefineProperties(TFiler& filer) {
  TPersistent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "ObjectContainer", [this](TStream& stream) { LoadFromStream(stream); },
      [this](TStream& stream) { SaveToStream(stream); }, count_ > 0);
}
