// DecryptBuffer is a rearranged form of the cipher's byte step (DecryptByte, then UpdateKeys
// with the plaintext). Whatever the data, the keys and the split into calls, it must give the
// same plaintext and leave the same keys as that step repeated byte by byte; so must two
// streams decrypted side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "unzip/cipher.h"

namespace {

std::vector<uint8_t> DecryptByteByByte(TZipCipher& cipher, std::vector<uint8_t> data) {
  for (uint8_t& byte : data) {
    byte = static_cast<uint8_t>(byte ^ cipher.DecryptByte());
    cipher.UpdateKeys(byte);
  }
  return data;
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t size) {
  std::vector<uint8_t> data(size);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

void ExpectSameKeys(const TZipCipher& actual, const TZipCipher& expected) {
  EXPECT_EQ(actual.Key0, expected.Key0);
  EXPECT_EQ(actual.Key1, expected.Key1);
  EXPECT_EQ(actual.Key2, expected.Key2);
}

TEST(CipherKeyStream, BufferEqualsTheByteStepForAnyKeysAndData) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 200; ++round) {
    TZipCipher reference;
    // Random keys reach states that no short password would.
    reference.Key0 = random();
    reference.Key1 = random();
    reference.Key2 = random();
    TZipCipher fast = reference;
    const std::vector<uint8_t> data = RandomBytes(random, random() % 3000);
    const std::vector<uint8_t> expected = DecryptByteByByte(reference, data);
    std::vector<uint8_t> actual = data;
    fast.DecryptBuffer(actual.data(), static_cast<int32_t>(actual.size()));
    ASSERT_EQ(actual, expected) << "round " << round;
    ExpectSameKeys(fast, reference);
  }
}

TEST(CipherKeyStream, RunsOfOneByteValueAndSplitCallsGiveTheSameStream) {
  // Runs of equal bytes (zeros above all, as in stored empty regions) and pieces of every size
  // from one byte up: the keys must carry over from call to call.
  const std::vector<uint8_t> patterns[] = {std::vector<uint8_t>(70000, 0),
                                           std::vector<uint8_t>(5000, 0xFF),
                                           std::vector<uint8_t>(40000, 0x5A)};
  std::mt19937 random(7);
  for (const std::vector<uint8_t>& data : patterns) {
    TZipCipher reference;
    reference.InitKeys("pa\xC3\xA4ssword");
    TZipCipher fast = reference;
    const std::vector<uint8_t> expected = DecryptByteByByte(reference, data);
    std::vector<uint8_t> actual = data;
    for (size_t done = 0; done < actual.size();) {
      const size_t piece = std::min<size_t>(actual.size() - done, 1 + random() % 40000);
      fast.DecryptBuffer(actual.data() + done, static_cast<int32_t>(piece));
      done += piece;
    }
    EXPECT_EQ(actual, expected);
    ExpectSameKeys(fast, reference);
  }
}

TEST(CipherKeyStream, PairGivesEachStreamAsAlone) {
  // Equal lengths, either one longer, and empty or negative counts on either side.
  const std::pair<int32_t, int32_t> lengths[] = {{3000, 3000}, {5000, 17}, {17, 5000},
                                                 {0, 2000},    {2000, -1}, {1, 1}};
  std::mt19937 random(1213);
  for (const auto& [firstLength, secondLength] : lengths) {
    TZipCipher first;
    first.InitKeys("first");
    TZipCipher second;
    second.InitKeys("second");
    TZipCipher firstAlone = first;
    TZipCipher secondAlone = second;
    const std::vector<uint8_t> a =
        RandomBytes(random, static_cast<size_t>(std::max(firstLength, 0)));
    const std::vector<uint8_t> b =
        RandomBytes(random, static_cast<size_t>(std::max(secondLength, 0)));
    const std::vector<uint8_t> expectedA = DecryptByteByByte(firstAlone, a);
    const std::vector<uint8_t> expectedB = DecryptByteByByte(secondAlone, b);
    std::vector<uint8_t> actualA = a;
    std::vector<uint8_t> actualB = b;
    TZipCipher::DecryptPair(first, actualA.data(), firstLength, second, actualB.data(),
                            secondLength);
    EXPECT_EQ(actualA, expectedA) << firstLength << "/" << secondLength;
    EXPECT_EQ(actualB, expectedB) << firstLength << "/" << secondLength;
    ExpectSameKeys(first, firstAlone);
    ExpectSameKeys(second, secondAlone);
  }
}

TEST(CipherKeyStream, HeaderCheckUsesTheSameStream) {
  std::mt19937 random(3);
  for (const std::string password : {"", "a", "secret", "\xE5\xAF\x86\xE7\xA0\x81 2024"}) {
    std::vector<uint8_t> header = RandomBytes(random, kEncryptHeaderSize);
    TZipCipher reference;
    reference.InitKeys(password);
    const std::vector<uint8_t> expected = DecryptByteByByte(reference, header);
    TZipCipher fast;
    EXPECT_EQ(fast.DecryptHeader(password, header.data()), expected.back());
    EXPECT_EQ(header, expected);
    ExpectSameKeys(fast, reference);
  }
}

}  // namespace
