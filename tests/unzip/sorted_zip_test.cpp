/*
 * Checks each sort mode of a catalogue view against hand-built cases, including how equal keys are
 * ordered, and also checks that the catalogue rejects a duplicate offset and how text is compared.
 * CatalogueOrder turns a list of Items into catalogue entries and adds their ids to a TSortedZip
 * one at a time in archive order. For ByNone it keeps archive order itself instead. It then
 * renders the result as "path@offset" strings, which each OrderCase compares with its expected
 * list. The last two tests call the catalogue and CompareZipText directly.
 */
#include "unzip/sorted_zip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform_errors.h"
#include "tests/zip_builder.h"
#include "unzip/zip_catalogue.h"

namespace {

// Fields left out of a brace list keep their defaults, so {"x", kOld} sets only the path and date,
// while {"a", 0, 0, 5} sets date 0, compressed 0 and uncompressed 5.
struct Item {
  std::string path;  // with backslashes
  uint32_t date = 0x5A215C00;
  int32_t compressed = 0;
  int32_t uncompressed = 0;
  // With the default, the third item gets offset 200, the number the expected strings show after
  // "@".
  int32_t offset = -1;  // -1: the item's position in the list times 100
};

// Entries in archive order and a view in the mode under test; prints the view as
// "path@offset" so that the tie order is visible.
class CatalogueOrder {
 public:
  // view_ is declared after catalogue_, so the catalogue is already constructed when the view is
  // bound to it.
  CatalogueOrder(const std::vector<Item>& items, TZipSortMode mode) : view_(catalogue_, mode) {
    for (size_t i = 0; i < items.size(); ++i) {
      TZipHeaderInfo entry;
      // Split at the last backslash, so "a\\z.txt" gives directory "a\\" with its separator kept
      // and file name "z.txt"; a path with no backslash gets an empty directory.
      const size_t cut = items[i].path.find_last_of('\\');
      entry.SetDirectory(cut == std::string::npos ? "" : items[i].path.substr(0, cut + 1));
      entry.SetFileName(cut == std::string::npos ? items[i].path : items[i].path.substr(cut + 1));
      entry.FileDateTime = items[i].date;
      entry.CompressedSize = items[i].compressed;
      entry.UncompressedSize = items[i].uncompressed;
      entry.RelativeOffset = items[i].offset >= 0 ? items[i].offset : static_cast<int32_t>(i * 100);
      catalogue_.Add(entry);
    }
    // Archive order is the catalogue's own; any other is a view, built entry by entry.
    for (int32_t i = 0; i < catalogue_.Count(); ++i) {
      // Ids are taken in offset order, not item order; in none_by_offset, items given at 300, 100
      // and 200 therefore come out as a, b, c.
      const int32_t id = catalogue_.InArchiveOrder(i);
      if (mode == TZipSortMode::ByNone)
        ids_.push_back(id);
      else
        view_.Add(id);
    }
    // For sorted modes the ids are read off the view only after every entry has been added, so the
    // result reflects the complete insertion sequence.
    if (mode != TZipSortMode::ByNone)
      for (int32_t i = 0; i < view_.Count(); ++i) ids_.push_back(view_.At(i));
  }

  std::vector<std::string> View() const {
    std::vector<std::string> out;
    for (const int32_t id : ids_) {
      const TCatalogueEntry entry = catalogue_.Entry(id);
      out.push_back(std::string(entry.FullName()) + "@" + std::to_string(entry.RelativeOffset()));
    }
    return out;
  }

 private:
  TZipCatalogue catalogue_;
  TSortedZip view_;
  std::vector<int32_t> ids_;
};

using Names = std::vector<std::string>;

// what names the generated test through the name generator below, so each must be unique and use
// only characters allowed in test names.
struct OrderCase {
  const char* what;
  TZipSortMode mode;
  std::vector<Item> items;
  Names expected;
};

class CatalogueOrdering : public testing::TestWithParam<OrderCase> {};

// Expected lists also fix the tie order: equal names come out in reverse archive order, while
// equal dates and sizes keep archive order.
TEST_P(CatalogueOrdering, ViewFollowsTheModeAndItsTieRule) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(CatalogueOrder(c.items, c.mode).View(), c.expected);
}

const uint32_t kOld = testing_support::DosDateTime(1999, 1, 1, 0, 0, 0);
const uint32_t kNew = testing_support::DosDateTime(2020, 6, 1, 12, 0, 0);
// Day 31 of February is no date: it counts as earlier than any real one.
const uint32_t kNoDate = testing_support::DosDateTime(2020, 2, 31, 0, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    ZipSort, CatalogueOrdering,
    testing::Values(
        // Folded letters (41-5A) sort below "\" (5C), which sorts below "_" (5F).
        OrderCase{"name_backslash_between_letters_and_underscore",
                  TZipSortMode::ByName,
                  {{"a_b.txt"}, {"a\\z.txt"}, {"ab.txt"}},
                  {"ab.txt@200", "a\\z.txt@100", "a_b.txt@0"}},
        OrderCase{"name_small_a_before_capital_b",
                  TZipSortMode::ByName,
                  {{"Beta"}, {"alpha"}},
                  {"alpha@100", "Beta@0"}},
        OrderCase{"name_prefix_first",
                  TZipSortMode::ByName,
                  {{"abc.txt.bak"}, {"abc.txt"}, {"abc"}},
                  {"abc@200", "abc.txt@100", "abc.txt.bak@0"}},
        // Equal keys: each new one goes before those present, so reverse archive order.
        OrderCase{"name_equal_in_reverse_archive_order",
                  TZipSortMode::ByName,
                  {{"Dir\\Same.TXT"}, {"z"}, {"dir\\same.txt"}},
                  {"dir\\same.txt@200", "Dir\\Same.TXT@0", "z@100"}},
        OrderCase{"filename_ignores_directory",
                  TZipSortMode::ByFileName,
                  {{"z\\a.txt"}, {"a\\b.txt"}, {"m\\a.txt"}},
                  {"m\\a.txt@200", "z\\a.txt@0", "a\\b.txt@100"}},
        OrderCase{"directory_only",
                  TZipSortMode::ByDirectoryName,
                  {{"b\\1"}, {"a\\2"}, {"3"}},
                  {"3@200", "a\\2@100", "b\\1@0"}},
        OrderCase{"date_newest_first_equal_in_archive_order",
                  TZipSortMode::ByDate,
                  {{"x", kOld}, {"y", kOld}, {"n", kNew}, {"z", kOld}, {"bad", kNoDate}},
                  {"n@200", "x@0", "y@100", "z@300", "bad@400"}},
        OrderCase{"compressed_largest_first",
                  TZipSortMode::ByCompressedSize,
                  {{"ten", 0, 10}, {"thirty", 0, 30}, {"twenty", 0, 20}, {"thirty2", 0, 30}},
                  {"thirty@100", "thirty2@300", "twenty@200", "ten@0"}},
        OrderCase{"uncompressed_largest_first",
                  TZipSortMode::ByUnCompressedSize,
                  {{"a", 0, 0, 5}, {"b", 0, 0, 500}, {"c", 0, 0, 50}},
                  {"b@100", "c@200", "a@0"}},
        // Rate: compressed as a share of uncompressed; an empty entry has rate 0.
        OrderCase{"rate_highest_first_empty_last",
                  TZipSortMode::ByRate,
                  {{"empty", 0, 0, 0},
                   {"half", 0, 50, 100},
                   {"stored", 0, 100, 100},
                   {"tenth", 0, 10, 100}},
                  {"stored@200", "half@100", "tenth@300", "empty@0"}},
        OrderCase{"none_by_offset",
                  TZipSortMode::ByNone,
                  {{"c", 0, 0, 0, 300}, {"a", 0, 0, 0, 100}, {"b", 0, 0, 0, 200}},
                  {"a@100", "b@200", "c@300"}}),
    [](const auto& info) { return std::string(info.param.what); });

// Two entries at one offset: the second Add must throw EListError with that exact message and
// leave the count at 1.
TEST(ZipSort, ArchiveOrderRejectsTheSameLocalHeaderTwice) {
  TZipCatalogue catalogue;
  TZipHeaderInfo first;
  TZipHeaderInfo second;
  first.RelativeOffset = second.RelativeOffset = 64;
  catalogue.Add(first);
  try {
    catalogue.Add(second);
    FAIL() << "a second entry at the same offset was accepted";
  } catch (const EListError& error) {
    EXPECT_STREQ(error.what(), "Duplicate Object index");
  }
  EXPECT_EQ(catalogue.Count(), 1);
}

// Only ASCII letters fold, so "abc" equals "ABC"; a prefix sorts before the longer string, and "_"
// sorts after "\".
TEST(ZipSort, TextOrderFoldsOnlyAsciiLetters) {
  EXPECT_EQ(CompareZipText("abc", "ABC"), 0);
  EXPECT_LT(CompareZipText("ab", "abc"), 0);
  EXPECT_GT(CompareZipText("a_", "a\\"), 0);
  // Bytes above 7F compare unsigned, after every ASCII character.
  EXPECT_GT(CompareZipText("\xC3\xA9", "z"), 0);
}

}  // namespace
