// Keys derived ahead are the keys derived in place: whichever way a request meets the queue
// (its job ready, under way or not started, never queued, queued for another password or
// strength, or passed over), it gets the verifier and the keys that TWinZipAes::Begin gives.

#include "unzip/derive_keys_ahead.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using TSalt = std::array<uint8_t, winzip_aes::kMaxSaltSize>;

TSalt SaltNumber(int n) {
  TSalt salt;
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<uint8_t>(n * 37 + i * 11 + 1);
  return salt;
}

struct Key {
  uint8_t strength;
  int salt;
};

struct Ask {
  std::string password;
  Key key;
};

struct Scenario {
  const char* name;
  std::vector<Key> queued;  // under "secret"
  std::vector<Ask> asks;
  int64_t hits;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// Both sets of keys encrypt alike and authenticate alike.
void ExpectSameKeys(TWinZipAes derived, TWinZipAes reference) {
  std::string a(1000, 'x'), b(1000, 'x');
  derived.Encrypt(reinterpret_cast<uint8_t*>(a.data()), a.size());
  reference.Encrypt(reinterpret_cast<uint8_t*>(b.data()), b.size());
  EXPECT_EQ(b, a);
  EXPECT_EQ(reference.Code(), derived.Code());
}

// Asks ahead for the keys of password, strength and salt number n, and checks them.
void ExpectKeysFrom(TDeriveKeysAhead& ahead, const std::string& password, uint8_t strength, int n) {
  const TSalt salt = SaltNumber(n);
  TWinZipAes derived, reference;
  const TWinZipAes::TVerifier verifier = ahead.Begin(derived, password, strength, salt.data());
  EXPECT_EQ(reference.Begin(password, strength, salt.data()), verifier);
  ExpectSameKeys(derived, reference);
}

const Scenario kScenarios[] = {
    {"InOrder",
     {{3, 0}, {3, 1}, {3, 2}, {3, 3}},
     {{"secret", {3, 0}}, {"secret", {3, 1}}, {"secret", {3, 2}}, {"secret", {3, 3}}},
     4},
    {"NothingQueued", {}, {{"secret", {3, 0}}}, 0},
    // An entry skipped after its salt was queued: its job is dropped, and asking for it later
    // still gives the right keys.
    {"PassedOver", {{3, 0}, {3, 1}, {3, 2}}, {{"secret", {3, 2}}, {"secret", {3, 0}}}, 1},
    {"OtherPassword", {{3, 0}, {3, 1}}, {{"Secret", {3, 0}}, {"secret", {3, 1}}}, 1},
    {"OtherStrength", {{3, 0}}, {{"secret", {1, 0}}, {"secret", {3, 0}}}, 1},
    {"MixedStrengths",
     {{1, 0}, {2, 1}, {3, 2}},
     {{"secret", {1, 0}}, {"secret", {2, 1}}, {"secret", {3, 2}}},
     3},
};

class DeriveKeysAhead : public testing::TestWithParam<Scenario> {};

TEST_P(DeriveKeysAhead, GivesTheKeysBeginGives) {
  const Scenario& scenario = GetParam();
  TDeriveKeysAhead ahead;
  EXPECT_TRUE(ahead.UsePassword("secret"));
  for (const Key& key : scenario.queued) {
    ASSERT_TRUE(ahead.HasRoom());
    ahead.Queue(key.strength, SaltNumber(key.salt).data());
  }
  for (const Ask& ask : scenario.asks)
    ExpectKeysFrom(ahead, ask.password, ask.key.strength, ask.key.salt);
  EXPECT_EQ(scenario.hits, ahead.Hits());
}

INSTANTIATE_TEST_SUITE_P(Requests, DeriveKeysAhead, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeriveKeysAheadQueue, ANewPasswordDropsTheJobs) {
  TDeriveKeysAhead ahead;
  ahead.UsePassword("first");
  ahead.Queue(3, SaltNumber(0).data());
  EXPECT_FALSE(ahead.UsePassword("first"));
  EXPECT_TRUE(ahead.UsePassword("second"));
  ExpectKeysFrom(ahead, "first", 3, 0);
  EXPECT_EQ(0, ahead.Hits());
}

TEST(DeriveKeysAheadQueue, HoldsABoundedNumberAndFreesWhatWasServed) {
  TDeriveKeysAhead ahead;
  ahead.UsePassword("secret");
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < TDeriveKeysAhead::kSlots; ++i) {
      ASSERT_TRUE(ahead.HasRoom()) << round << " " << i;
      ahead.Queue(3, SaltNumber(10 * round + i).data());
    }
    EXPECT_FALSE(ahead.HasRoom());
    for (int i = 0; i < TDeriveKeysAhead::kSlots; ++i)
      ExpectKeysFrom(ahead, "secret", 3, 10 * round + i);
  }
  EXPECT_EQ(2 * TDeriveKeysAhead::kSlots, ahead.Hits());
}

// A run that ends early (a cancel) leaves jobs queued and under way; they are dropped, and
// what was served before is right.
TEST(DeriveKeysAheadQueue, EndsWithJobsPending) {
  for (int round = 0; round < 10; ++round) {
    TDeriveKeysAhead ahead;
    ahead.UsePassword("secret");
    for (int i = 0; i < TDeriveKeysAhead::kSlots; ++i) ahead.Queue(3, SaltNumber(i).data());
    if (round % 2 == 0) continue;
    ExpectKeysFrom(ahead, "secret", 3, 1);
    EXPECT_EQ(1, ahead.Hits());
  }
}

}  // namespace
