#pragma once
// The catalogue lists: entries kept in one of eight orders. The catalogue proper is always in
// archive order and owns its entries; a sorted view in another order only refers to them.

#include <cstdint>

#include "support/sorted_object_list.h"
#include "unzip/unzip_enums.h"
#include "unzip/zip_header_info.h"

class TSortedZip : public TSortedObjectList {
 public:
  explicit TSortedZip(TDuplicateMode duplicateMode) : TSortedObjectList(duplicateMode) {}
  std::string ClassName() const override { return "TSortedZip"; }

  TZipSortMode SortMode = TZipSortMode::ByNone;

  TZipHeaderInfo* Entry(int32_t index) const { return ItemAs<TZipHeaderInfo>(index); }
  // first is the list item's key, second the key being placed or looked for.
  int Compare(TKey first, TKey second) const override;

  // Adds every item of source (catalogue entries), in source's order. The list ends up
  // exactly as one Add per item leaves it: the same order, ties included, and the same
  // capacity; but it sorts once instead of searching and moving references for every item.
  void AddAll(const TObjectList& source);

 private:
  // The one-by-one insertion's result when every comparison of this mode is consistent
  // (never "a before b before c before a"); false leaves the list untouched.
  bool AddAllSorted(const TObjectList& source);
};

// Byte strings position by position, a to z counting as A to Z; a string that begins another
// comes first. No locale takes part, so the order is the same on every machine.
int CompareZipText(const std::string& a, const std::string& b);
