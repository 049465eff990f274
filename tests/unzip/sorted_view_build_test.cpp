// Building a sorted view at once must give exactly what one insertion per entry gives: the
// same order with the same tie rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/zip_builder.h"
#include "unzip/sorted_zip.h"
#include "unzip/zip_catalogue.h"

namespace {

constexpr TZipSortMode kSortingModes[] = {
    TZipSortMode::ByName, TZipSortMode::ByFileName,       TZipSortMode::ByDirectoryName,
    TZipSortMode::ByDate, TZipSortMode::ByCompressedSize, TZipSortMode::ByUnCompressedSize,
    TZipSortMode::ByRate,
};

// A catalogue in archive order whose fields come from small pools, so that every order meets
// many equal keys: names equal but for letter case, equal dates (and invalid ones), equal sizes
// and equal rates.
class RandomCatalogue {
 public:
  RandomCatalogue(uint32_t seed, int count, bool wideSizes = false) {
    std::mt19937 random(seed);
    const std::vector<std::string> directories = {"",       "a\\",   "A\\",  "b\\c\\",
                                                  "B\\C\\", "a_b\\", "ab\\", "\xE5\x9B\xBE\\"};
    const std::vector<std::string> names = {"x", "X", "y.txt", "Y.TXT", "a_b", "ab", "a", "", "z"};
    const std::vector<uint32_t> dates = {
        testing_support::DosDateTime(1999, 1, 1, 0, 0, 0),
        testing_support::DosDateTime(2020, 6, 1, 12, 0, 0),
        testing_support::DosDateTime(2020, 6, 1, 12, 0, 2),
        testing_support::DosDateTime(2020, 2, 31, 0, 0, 0),  // no date: counts as day 0
        0};
    std::vector<int32_t> sizes = {0, 1, 10, 100, 100000, 65536};
    if (wideSizes) sizes.insert(sizes.end(), {-1, -2, 2147483647, -2147483647 - 1});
    for (int i = 0; i < count; ++i) {
      TZipHeaderInfo entry;
      entry.SetDirectory(directories[random() % directories.size()]);
      entry.SetFileName(names[random() % names.size()]);
      entry.FileDateTime = dates[random() % dates.size()];
      entry.CompressedSize = sizes[random() % sizes.size()];
      entry.UncompressedSize = sizes[random() % sizes.size()];
      entry.RelativeOffset = i * 100;
      catalogue_.Add(entry);
    }
  }

  const TZipCatalogue& Catalogue() const { return catalogue_; }

 private:
  TZipCatalogue catalogue_;
};

std::vector<int32_t> Ids(const TSortedZip& view) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < view.Count(); ++i) ids.push_back(view.At(i));
  return ids;
}

std::vector<int32_t> InsertedOneByOne(const TZipCatalogue& catalogue, TZipSortMode mode) {
  TSortedZip view(catalogue, mode);
  for (int32_t i = 0; i < catalogue.Count(); ++i) view.Add(catalogue.InArchiveOrder(i));
  return Ids(view);
}

std::vector<int32_t> AddedAtOnce(const TZipCatalogue& catalogue, TZipSortMode mode) {
  TSortedZip view(catalogue, mode);
  view.AddAll();
  return Ids(view);
}

void ExpectSameView(const TZipCatalogue& catalogue, TZipSortMode mode) {
  EXPECT_EQ(AddedAtOnce(catalogue, mode), InsertedOneByOne(catalogue, mode))
      << "sort mode " << static_cast<int>(mode);
}

TEST(SortedViewBuild, EqualsTheInsertionBuiltViewOnRandomCataloguesWithManyTies) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const RandomCatalogue random(seed, static_cast<int>(seed * 37 % 600));
    for (TZipSortMode mode : kSortingModes) ExpectSameView(random.Catalogue(), mode);
  }
}

TEST(SortedViewBuild, EqualsTheInsertionBuiltViewForSmallCatalogues) {
  for (int count = 0; count <= 40; ++count) {
    const RandomCatalogue random(1000 + static_cast<uint32_t>(count), count);
    for (TZipSortMode mode : kSortingModes) ExpectSameView(random.Catalogue(), mode);
  }
}

TEST(SortedViewBuild, SizesFarApartStillGiveTheInsertionBuiltOrder) {
  // With sizes 2^31 or more apart the wrapped size comparison is no order at all; the view
  // must still be the one that inserting entry by entry produces.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const RandomCatalogue random(seed, 200, true);
    ExpectSameView(random.Catalogue(), TZipSortMode::ByCompressedSize);
    ExpectSameView(random.Catalogue(), TZipSortMode::ByUnCompressedSize);
  }
}

TEST(SortedViewBuild, AViewThatAlreadyHoldsEntriesBehavesAsRepeatedAdd) {
  const RandomCatalogue random(7, 50);
  const TZipCatalogue& catalogue = random.Catalogue();
  // A view that already holds entries places the new ones among them.
  TSortedZip expected(catalogue, TZipSortMode::ByName);
  TSortedZip actual(catalogue, TZipSortMode::ByName);
  for (int32_t i = 0; i < 10; ++i) {
    expected.Add(i);
    actual.Add(i);
  }
  for (int32_t i = 0; i < catalogue.Count(); ++i) expected.Add(i);
  actual.AddAll();
  EXPECT_EQ(Ids(actual), Ids(expected));
}

TEST(SortedViewBuild, ArchiveOrderOfACatalogue) {
  // The catalogue itself is kept in archive order (disk, then offset), whatever the order in
  // which its entries are added; the views start from that order, whatever the ids.
  const RandomCatalogue random(3, 30);
  TZipCatalogue backwards;
  for (int32_t i = random.Catalogue().Count() - 1; i >= 0; --i) {
    TZipHeaderInfo entry;
    random.Catalogue().CopyTo(i, entry);
    backwards.Add(entry);
  }
  for (int32_t i = 0; i < backwards.Count(); ++i) {
    TZipHeaderInfo forward;
    TZipHeaderInfo reordered;
    random.Catalogue().CopyTo(random.Catalogue().InArchiveOrder(i), forward);
    backwards.CopyTo(backwards.InArchiveOrder(i), reordered);
    EXPECT_EQ(reordered.RelativeOffset, forward.RelativeOffset);
    EXPECT_EQ(reordered.FullName(), forward.FullName());
  }
  for (TZipSortMode mode : kSortingModes) {
    std::vector<int64_t> forward;
    std::vector<int64_t> reordered;
    TSortedZip a(random.Catalogue(), mode);
    TSortedZip b(backwards, mode);
    a.AddAll();
    b.AddAll();
    for (int32_t i = 0; i < a.Count(); ++i) {
      forward.push_back(random.Catalogue().Entry(a.At(i)).RelativeOffset());
      reordered.push_back(backwards.Entry(b.At(i)).RelativeOffset());
    }
    EXPECT_EQ(reordered, forward) << "sort mode " << static_cast<int>(mode);
  }
}

}  // namespace
