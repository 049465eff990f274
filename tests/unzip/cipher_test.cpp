// The traditional PKWARE cipher, checked against archives written by Info-ZIP zip and 7-Zip:
// a right password must reproduce the writer's check byte and, for stored entries, the exact
// plaintext (its CRC-32 matches the archive's).

#include "unzip/cipher.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"
#include "tests/unzip/central_directory_reader.h"
#include "unzip/crc32.h"

using namespace testing_support;

namespace {

// Gives the byte DecryptHeader must return for the right password: bits 8 to 15 of the date-time
// word when flag bit 3 is set, otherwise the CRC's top byte, so a CRC of 0xA1B2C3D4 gives 0xA1.
uint8_t CheckByte(const RawEntry& e) {
  // With a data descriptor the writer did not know the CRC yet and used the DOS time instead.
  return (e.flags & 0x0008) ? static_cast<uint8_t>(e.dosDateTime >> 8)
                            : static_cast<uint8_t>(e.crc >> 24);
}

// One test archive and whether its encrypted entries are expected to carry flag bit 3.
struct DecryptCase {
  const char* archive;
  bool usesTimeCheck;  // the writer set flag bit 3
};

class ZipCipherFixture : public testing::TestWithParam<DecryptCase> {
 protected:
  void SetUp() override {
    zip_ = ReadFile(TestData(std::string("extract/") + GetParam().archive));
    // Only entries with flag bit 0 set are kept; the assertion makes an archive without them fail
    // here instead of passing with nothing checked.
    for (const RawEntry& e : ReadCentralDirectory(zip_))
      if (e.flags & 1) encrypted_.push_back(e);
    ASSERT_FALSE(encrypted_.empty());
  }
  // Decrypts a copy of the entry's 12 header bytes, so zip_ stays intact for later entries, and
  // leaves the cipher keyed for the data right after the header.
  uint8_t HeaderResult(TZipCipher& cipher, const RawEntry& e, std::string_view password) {
    std::string header = zip_.substr(e.dataOffset, kEncryptHeaderSize);
    return cipher.DecryptHeader(password, reinterpret_cast<uint8_t*>(header.data()));
  }
  std::string zip_;
  std::vector<RawEntry> encrypted_;
};

TEST_P(ZipCipherFixture, RightPasswordGivesTheWritersCheckByte) {
  for (const RawEntry& e : encrypted_) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(GetParam().usesTimeCheck, (e.flags & 0x0008) != 0);
    TZipCipher cipher;
    EXPECT_EQ(CheckByte(e), HeaderResult(cipher, e, "secret"));
  }
}

TEST_P(ZipCipherFixture, StoredDataDecryptToTheirCrc) {
  int stored = 0;
  for (const RawEntry& e : encrypted_) {
    if (e.method != 0) continue;
    SCOPED_TRACE(e.name);
    ++stored;
    TZipCipher cipher;
    // The check byte is ignored here; the call only advances the keys past the header.
    HeaderResult(cipher, e, "secret");
    // Decrypting in two uneven pieces must equal one pass: the keys carry over.
    std::string data = zip_.substr(e.dataOffset + kEncryptHeaderSize, e.compressedSize - 12);
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    // A third and the rest: 300 bytes split into 100 and 200.
    const int32_t first = static_cast<int32_t>(data.size() / 3);
    cipher.DecryptBuffer(bytes, first);
    cipher.DecryptBuffer(bytes + first, static_cast<int32_t>(data.size()) - first);
    // CRC-32 starts from all ones and is inverted at the end, which is why ~crc is compared.
    uint32_t crc = 0xFFFFFFFF;
    CRCBuffer(crc, bytes, static_cast<int32_t>(data.size()));
    EXPECT_EQ(e.crc, ~crc);
    // For a stored entry the data after the 12 header bytes are the plaintext, so their length
    // equals the uncompressed size.
    EXPECT_EQ(e.uncompressedSize, data.size());
  }
  EXPECT_GT(stored, 0);
}

TEST_P(ZipCipherFixture, WrongPasswordsDoNotDecrypt) {
  for (const RawEntry& e : encrypted_) {
    // Empty data would give the same empty plaintext and the same CRC under any password, so only
    // stored entries with content can tell a wrong password.
    if (e.method != 0 || e.uncompressedSize == 0) continue;
    SCOPED_TRACE(e.name);
    // Wrong in case, by a trailing space, empty, and one character short.
    for (const char* wrong : {"Secret", "secret ", "", "secre"}) {
      TZipCipher cipher;
      HeaderResult(cipher, e, wrong);
      std::string data = zip_.substr(e.dataOffset + kEncryptHeaderSize, e.uncompressedSize);
      cipher.DecryptBuffer(reinterpret_cast<uint8_t*>(data.data()),
                           static_cast<int32_t>(data.size()));
      uint32_t crc = 0xFFFFFFFF;
      CRCBuffer(crc, reinterpret_cast<const uint8_t*>(data.data()),
                static_cast<int32_t>(data.size()));
      EXPECT_NE(e.crc, ~crc) << wrong;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ZipCipherFixture,
                         testing::Values(DecryptCase{"infozip-encrypted-stored.zip", true},
                                         DecryptCase{"infozip-encrypted.zip", true},
                                         DecryptCase{"infozip-streamed.zip", true},
                                         DecryptCase{"7z-zipcrypto-stored.zip", false},
                                         DecryptCase{"7z-zipcrypto.zip", false}),
                         [](const testing::TestParamInfo<DecryptCase>& info) {
                           // Test names accept only letters, digits and underscores, so
                           // "7z-zipcrypto.zip" becomes "7z_zipcrypto_zip".
                           std::string name = info.param.archive;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(ZipCipher, EmptyPasswordKeepsTheStartingKeys) {
  TZipCipher cipher;
  // Zeroing the keys first shows that InitKeys itself sets the starting constants rather than
  // keeping whatever the object held.
  cipher.Key0 = cipher.Key1 = cipher.Key2 = 0;
  cipher.InitKeys("");
  EXPECT_EQ(0x12345678u, cipher.Key0);
  EXPECT_EQ(0x23456789u, cipher.Key1);
  EXPECT_EQ(0x34567890u, cipher.Key2);
}

TEST(ZipCipher, NonPositiveCountsLeaveBufferAndKeysAlone) {
  TZipCipher cipher;
  cipher.InitKeys("pw");
  // A copy of the keys, to show that neither a zero nor a negative count steps them.
  const TZipCipher before = cipher;
  uint8_t byte = 0x5A;
  cipher.DecryptBuffer(&byte, 0);
  cipher.DecryptBuffer(&byte, -3);
  EXPECT_EQ(0x5A, byte);
  EXPECT_EQ(before.Key0, cipher.Key0);
  EXPECT_EQ(before.Key1, cipher.Key1);
  EXPECT_EQ(before.Key2, cipher.Key2);
}

}  // namespace
