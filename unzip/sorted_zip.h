#pragma once
// A sorted view of the catalogue: the ids of its entries in one of the seven orders besides
// archive order (which is the catalogue's own). The view refers to the catalogue's entries and
// never owns them; it holds four bytes per entry.

#include <cstdint>
#include <string_view>
#include <vector>

#include "unzip/unzip_enums.h"
#include "unzip/zip_catalogue.h"

class TSortedZip {
 public:
  TSortedZip(const TZipCatalogue& catalogue, TZipSortMode mode)
      : catalogue_(catalogue), mode_(mode) {}

  TZipSortMode SortMode() const { return mode_; }
  int32_t Count() const { return static_cast<int32_t>(ids_.size()); }
  // The id of the entry at position.
  int32_t At(int32_t position) const { return ids_[static_cast<size_t>(position)]; }

  // Negative when the entry with id first orders before the one with id second (the one being
  // placed), 0 when they are equal, positive otherwise. ByDate and the two size orders never
  // say equal.
  int Compare(int32_t first, int32_t second) const;
  // Places one entry by bisection: after every entry that orders before it, before every equal
  // one, so that entries with equal keys end up in the reverse of the order they were added.
  void Add(int32_t id);
  // Adds every entry of the catalogue in archive order. The view ends up exactly as one Add per
  // entry leaves it, ties included, but it sorts once instead of searching and moving ids for
  // every entry.
  void AddAll();

 private:
  // The one-by-one insertion's result when every comparison of this mode is consistent (never
  // "a before b before c before a"); false leaves the view untouched.
  bool AddAllSorted();

  const TZipCatalogue& catalogue_;
  TZipSortMode mode_;
  std::vector<int32_t> ids_;
};

// Byte strings position by position, a to z counting as A to Z; a string that begins another
// comes first. No locale takes part, so the order is the same on every machine.
int CompareZipText(std::string_view a, std::string_view b);
