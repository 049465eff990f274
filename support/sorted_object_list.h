#pragma once
// An object list kept in the order of an abstract comparison, searched by bisection, with a
// fixed policy for items whose keys are equal.

#include <cstdint>

#include "support/object_list.h"

enum class TDuplicateMode : uint8_t {
  DuplicatesIgnored = 0,   // the insertion does nothing; the caller keeps the item
  DuplicatesAccepted = 1,  // inserted before the first equal item
  DuplicatesRejected = 2,  // EListError "Duplicate Object index"
};

class TSortedObjectList : public TObjectList {
 public:
  // What KeyOf hands to Compare; the item itself unless a descendant says otherwise.
  using TKey = const void*;

  explicit TSortedObjectList(TDuplicateMode duplicateMode) : DuplicateMode(duplicateMode) {}
  std::string ClassName() const override { return "TSortedObjectList"; }

  TDuplicateMode DuplicateMode;

  // Raises EListError "Cannot <Put> an Object in a sorted list!".
  void Put(int32_t index, TObject* item) override;
  // Inserts in order; always returns 0.
  int32_t Add(TObject* item) override;
  // The index of an item with an equal key (not necessarily item itself); -1 when none.
  int32_t IndexOf(const TObject* item) const override;
  // The index is ignored: the position and the duplicate policy come from Search.
  void Insert(int32_t index, TObject* item) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  virtual TKey KeyOf(const TObject* item) const { return item; }
  // Negative when first orders before second, 0 when equal, positive otherwise.
  virtual int Compare(TKey first, TKey second) const = 0;
  // True when an equal key was met; index is where the key belongs (with DuplicatesAccepted
  // before every equal item, otherwise at one equal item).
  virtual bool Search(TKey key, int32_t& index) const;
};
