// WinZip AES against an independent writer: 7-Zip stores a known text with AES at test time,
// and our key derivation must yield its verifier, our counter mode its plaintext (in pieces of
// any size) and ciphertext, our authentication its code. The 0x9901 field's codec beside it.

#include "unzip/winzip_aes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/unzip/central_directory_reader.h"
#include "unzip/extra_field.h"

using namespace testing_support;

namespace {

struct StoredAesEntry {
  std::vector<uint8_t> salt;
  std::vector<uint8_t> verifier;
  std::vector<uint8_t> ciphertext;
  std::vector<uint8_t> code;
};

class WinZipAesKnownAnswer : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!Have("7zz")) GTEST_SKIP() << "7zz missing";
    // Not a whole number of blocks, so the last block's key stream is cut.
    for (int i = 0; i < 1000; ++i) plain.push_back(static_cast<char>('a' + i * 7 % 26));
    WriteFile(dir / "plain.txt", plain);
    const char* methods[] = {"", "AES128", "AES192", "AES256"};
    ASSERT_EQ(0, RunShell("cd " + Quote(dir.Path()) + " && 7zz a -tzip -pKnown.Answer -mem=" +
                          methods[GetParam()] + " -mx=0 made.zip plain.txt >/dev/null")
                     .exitCode);
    const std::string zip = ReadFile(dir / "made.zip");
    const RawEntry e = ReadCentralDirectory(zip).at(0);
    ASSERT_EQ(extra_field::kWinZipAesMethod, e.method);
    const size_t saltSize = static_cast<size_t>(winzip_aes::SaltSize(Strength()));
    ASSERT_EQ(plain.size() + static_cast<size_t>(winzip_aes::Overhead(Strength())),
              e.compressedSize);
    auto take = [&](size_t& at, size_t n) {
      std::vector<uint8_t> bytes(zip.begin() + at, zip.begin() + at + n);
      at += n;
      return bytes;
    };
    size_t at = e.dataOffset;
    entry.salt = take(at, saltSize);
    entry.verifier = take(at, winzip_aes::kVerifierSize);
    entry.ciphertext = take(at, plain.size());
    entry.code = take(at, winzip_aes::kCodeSize);
  }

  uint8_t Strength() const { return static_cast<uint8_t>(GetParam()); }
  std::vector<uint8_t> Verifier(TWinZipAes& aes, const std::string& password) {
    const auto v = aes.Begin(password, Strength(), entry.salt.data());
    return {v.begin(), v.end()};
  }

  TempDir dir;
  std::string plain;
  StoredAesEntry entry;
};

TEST_P(WinZipAesKnownAnswer, DecryptsInPiecesOfAnySizeAndAuthenticates) {
  for (const size_t piece : {size_t{1000}, size_t{1}, size_t{7}, size_t{16}, size_t{33}}) {
    TWinZipAes aes;
    EXPECT_EQ(entry.verifier, Verifier(aes, "Known.Answer"));
    std::vector<uint8_t> data = entry.ciphertext;
    for (size_t at = 0; at < data.size(); at += piece)
      aes.Decrypt(data.data() + at, static_cast<int32_t>(std::min(piece, data.size() - at)));
    EXPECT_EQ(plain, std::string(data.begin(), data.end())) << "pieces of " << piece;
    EXPECT_TRUE(aes.Authenticate(entry.code.data())) << "pieces of " << piece;
  }
}

TEST_P(WinZipAesKnownAnswer, EncryptsAsTheWriterDid) {
  TWinZipAes aes;
  Verifier(aes, "Known.Answer");
  std::vector<uint8_t> data(plain.begin(), plain.end());
  aes.Encrypt(data.data(), data.size());
  EXPECT_EQ(entry.ciphertext, data);
  const TWinZipAes::TCode code = aes.Code();
  EXPECT_EQ(entry.code, std::vector<uint8_t>(code.begin(), code.end()));
}

TEST_P(WinZipAesKnownAnswer, RefusesAChangedByteOrAnotherPassword) {
  TWinZipAes aes;
  Verifier(aes, "Known.Answer");
  std::vector<uint8_t> data = entry.ciphertext;
  data[500] ^= 0x80;
  aes.Decrypt(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_FALSE(aes.Authenticate(entry.code.data()));

  // The verifier lets one wrong password in 65536 through; the code still stops it.
  TWinZipAes other;
  Verifier(other, "known.answer");
  data = entry.ciphertext;
  other.Decrypt(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_FALSE(other.Authenticate(entry.code.data()));
  EXPECT_NE(plain, std::string(data.begin(), data.end()));
}

// Out of order, as a seeking reader asks: inside a block, on its edge, across the batches the
// key stream is made in, backwards, and again where the last read ended; the code is checked in
// a pass of its own over the ciphertext.
TEST_P(WinZipAesKnownAnswer, DecryptsAnyStretchAndAuthenticatesWithoutDecrypting) {
  TWinZipAes aes;
  Verifier(aes, "Known.Answer");
  const struct {
    size_t at, count;
  } reads[] = {{0, 16}, {16, 1}, {17, 30}, {47, 0}, {3, 5}, {999, 1}, {8, 992}, {0, 1000},
               {400, 100}, {500, 300}, {15, 2}, {1000, 0}};
  for (const auto& read : reads) {
    std::vector<uint8_t> data(entry.ciphertext.begin() + static_cast<std::ptrdiff_t>(read.at),
                              entry.ciphertext.begin() +
                                  static_cast<std::ptrdiff_t>(read.at + read.count));
    aes.DecryptAt(read.at, data.data(), data.size());
    EXPECT_EQ(plain.substr(read.at, read.count), std::string(data.begin(), data.end()))
        << read.count << " bytes at " << read.at;
  }
  TWinZipAes pass;
  Verifier(pass, "Known.Answer");
  pass.Absorb(entry.ciphertext.data(), 600);
  pass.Absorb(entry.ciphertext.data() + 600, 400);
  EXPECT_TRUE(pass.Authenticate(entry.code.data()));
  Verifier(pass, "Known.Answer");
  std::vector<uint8_t> changed = entry.ciphertext;
  changed[999] ^= 1;
  pass.Absorb(changed.data(), changed.size());
  EXPECT_FALSE(pass.Authenticate(entry.code.data()));
}

INSTANTIATE_TEST_SUITE_P(Strengths, WinZipAesKnownAnswer, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Aes" + std::to_string(64 + 64 * info.param);
                         });

TEST(WinZipAesField, EncodesAsWritersDoAndDecodesOnlyWhatItKnows) {
  const std::string ae2{
      "\x02\x00"
      "AE\x03\x08\x00",
      7};
  EXPECT_EQ(ae2, extra_field::EncodeWinZipAes({2, 3, 8}));
  const auto field = extra_field::DecodeWinZipAes(ae2);
  ASSERT_TRUE(field);
  EXPECT_EQ(2, field->Version);
  EXPECT_EQ(3, field->Strength);
  EXPECT_EQ(8, field->Method);
  const auto ae1 = extra_field::DecodeWinZipAes(extra_field::EncodeWinZipAes({1, 1, 0}));
  ASSERT_TRUE(ae1);
  EXPECT_EQ(1, ae1->Version);
  EXPECT_EQ(1, ae1->Strength);
  EXPECT_EQ(0, ae1->Method);

  const std::string refused[] = {
      std::string("\x02\x00"
                  "AE\x03\x08",
                  6),  // short
      ae2 + '\0',      // long
      std::string("\x02\x00"
                  "AX\x03\x08\x00",
                  7),  // another vendor
      std::string("\x03\x00"
                  "AE\x03\x08\x00",
                  7),  // unknown version
      std::string("\x02\x00"
                  "AE\x00\x08\x00",
                  7),  // no strength
      std::string("\x02\x00"
                  "AE\x04\x08\x00",
                  7),  // unknown strength
  };
  for (const std::string& data : refused) EXPECT_FALSE(extra_field::DecodeWinZipAes(data));
}

}  // namespace
