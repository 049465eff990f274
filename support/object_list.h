#pragma once
// A growable array of object references that can own (and so free) its items.

#include <cstdint>

#include "platform/object.h"
#include "platform/stream.h"

class TObjectList : public TPersistent {
 public:
  // The largest Count and Capacity.
  static constexpr int32_t MaxListSize = 0x1FFFFFFE;

  TObjectList() = default;
  ~TObjectList() override;
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;
  std::string ClassName() const override { return "TObjectList"; }

  // When set, FreeItem deletes the item, so FreeAll and destruction delete every item.
  bool OwnsItems = true;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // The item at index; raises the index error unless 0 <= index < Count.
  TObject* Get(int32_t index) const;
  TObject* operator[](int32_t index) const { return Get(index); }
  template <class T>
  T* ItemAs(int32_t index) const {
    return static_cast<T*>(Get(index));
  }

  // Raises EListError "List index out of bounds (%d)".
  [[noreturn]] virtual void Error(int32_t index) const;
  // Enlarges the storage by 4, 8 or 16 slots.
  virtual void Grow();
  // Replaces the item at a valid index; the old item is not freed.
  virtual void Put(int32_t index, TObject* item);
  virtual void FreeItem(TObject* item);
  // Appends; returns the new item's index.
  virtual int32_t Add(TObject* item);
  // Empties the list and its storage; frees no item.
  virtual void DeleteAll();
  // By identity; -1 when absent.
  virtual int32_t IndexOf(const TObject* item) const;
  // At 0 to Count.
  virtual void Insert(int32_t index, TObject* item);
  // Appends the items written by SaveToStream (each created through the class registry).
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);
  virtual TObject* First() const;
  virtual TObject* Last() const;
  // The item after (forward) or before item, nullptr past either end; with no item, First
  // (forward) or Last. Raises EListError when item is not in the list.
  virtual TObject* Neighbour(const TObject* item, bool forward) const;

  void SetCapacity(int32_t capacity);
  // Growing adds empty (nullptr) slots; shrinking drops items without freeing them.
  void SetCount(int32_t count);
  // FreeItem for every slot, then DeleteAll.
  void FreeAll();

  // Publishes the items as the binary property "ObjectContainer".
  void DefineProperties(TFiler& filer) override;

 private:
  TObject** items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};
