// The system's primitives against the published vectors: FIPS-197's AES examples (all three
// key sizes), RFC 2202's HMAC-SHA1 cases and RFC 6070's PBKDF2-HMAC-SHA1 cases. The same test
// runs on Linux (Nettle) and, built for Windows, under wine (bcrypt.dll). Beside the vectors:
// messages in pieces, a digest that starts the next message, copies that go their own way,
// and blocks encrypted many at a time.

#include "platform/crypto_primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<uint8_t> Bytes(size_t count, uint8_t value) {
  return std::vector<uint8_t>(count, value);
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

std::string Encrypted(const std::string& key, const std::string& plain) {
  TAesBlockCipher aes;
  const std::vector<uint8_t> k = Bytes(key);
  aes.SetKey(k.data(), k.size());
  std::vector<uint8_t> block = Bytes(plain);
  aes.EncryptBlocks(block.data(), block.size());
  return Hex(block);
}

TEST(AesBlockCipher, Fips197Examples) {
  const std::string plain = "00112233445566778899aabbccddeeff";
  EXPECT_EQ(Encrypted("000102030405060708090a0b0c0d0e0f", plain),
            "69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(Encrypted("000102030405060708090a0b0c0d0e0f1011121314151617", plain),
            "dda97ca4864cdfe06eaf70a0ec0d7191");
  EXPECT_EQ(Encrypted("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", plain),
            "8ea2b7ca516745bfeafc49904b496089");
  // FIPS-197 Appendix B: the cipher example.
  EXPECT_EQ(Encrypted("2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734"),
            "3925841d02dc09fbdc118597196a0b32");
}

TEST(AesBlockCipher, ManyBlocksAtOnceAreEachEncryptedAlone) {
  TAesBlockCipher aes;
  const std::vector<uint8_t> key = Bytes(32, 0x5A);
  aes.SetKey(key.data(), key.size());
  std::vector<uint8_t> blocks(16 * 70);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> one = blocks;
  aes.EncryptBlocks(blocks.data(), blocks.size());
  for (size_t b = 0; b < 70; ++b) aes.EncryptBlocks(one.data() + 16 * b, 16);
  EXPECT_EQ(Hex(blocks), Hex(one));
  // Re-keyed, and a copy keeps the key it was made with.
  TAesBlockCipher copy = aes;
  const std::vector<uint8_t> other = Bytes("000102030405060708090a0b0c0d0e0f");
  aes.SetKey(other.data(), other.size());
  std::vector<uint8_t> block = Bytes("00112233445566778899aabbccddeeff");
  std::vector<uint8_t> same = block;
  aes.EncryptBlocks(block.data(), 16);
  EXPECT_EQ(Hex(block), "69c4e0d86a7b0430d8cdb78070b4c55a");
  copy.EncryptBlocks(same.data(), 16);
  std::vector<uint8_t> expected = Bytes("00112233445566778899aabbccddeeff");
  TAesBlockCipher fresh;
  fresh.SetKey(key.data(), key.size());
  fresh.EncryptBlocks(expected.data(), 16);
  EXPECT_EQ(Hex(same), Hex(expected));
}

std::string Code(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
  THmacSha1 hmac;
  hmac.SetKey(key.data(), key.size());
  hmac.Update(data.data(), data.size());
  uint8_t code[THmacSha1::kDigestSize];
  hmac.Digest(code, sizeof code);
  return Hex(code, sizeof code);
}

TEST(HmacSha1, Rfc2202Cases) {
  EXPECT_EQ(Code(Bytes(20, 0x0b), Text("Hi There")), "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(Code(Text("Jefe"), Text("what do ya want for nothing?")),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(Code(Bytes(20, 0xaa), Bytes(50, 0xdd)), "125d7342b9ac11cd91a39af48aa17b4f63f175d3");
  EXPECT_EQ(Code(Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd)),
            "4c9007f4026250c6bc8414f9bf50c86c2d7235da");
  EXPECT_EQ(Code(Bytes(20, 0x0c), Text("Test With Truncation")),
            "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04");
  // Keys longer than a block are hashed first.
  EXPECT_EQ(Code(Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First")),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  EXPECT_EQ(Code(Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key and Larger Than "
                                       "One Block-Size Data")),
            "e8e99d0f45237d786d6bbaa7965c7808bbff1a91");
}

TEST(HmacSha1, PiecesDigestsAndCopies) {
  const std::vector<uint8_t> key = Text("Jefe");
  const std::vector<uint8_t> message = Text("what do ya want for nothing?");
  THmacSha1 hmac;
  hmac.SetKey(key.data(), key.size());
  hmac.Update(message.data(), 3);
  THmacSha1 copy = hmac;  // goes on from the same three bytes
  hmac.Update(message.data() + 3, message.size() - 3);
  uint8_t code[10];
  hmac.Digest(code, sizeof code);  // a cut code is the code's first bytes
  EXPECT_EQ(Hex(code, sizeof code), "effcdf6ae5eb2fa2d274");
  // The digest started the next message under the same key.
  hmac.Update(message.data(), message.size());
  uint8_t again[20];
  hmac.Digest(again, sizeof again);
  EXPECT_EQ(Hex(again, sizeof again), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  copy.Update(message.data() + 3, 1);
  copy.Digest(again, sizeof again);
  EXPECT_EQ(Hex(again, sizeof again), Code(key, Text("what")));
}

std::string Derived(const std::string& password, const std::string& salt, unsigned iterations,
                    size_t size) {
  std::vector<uint8_t> key(size);
  Pbkdf2HmacSha1(password, reinterpret_cast<const uint8_t*>(salt.data()), salt.size(), iterations,
                 key.data(), size);
  return Hex(key);
}

TEST(Pbkdf2HmacSha1, Rfc6070Cases) {
  EXPECT_EQ(Derived("password", "salt", 1, 20), "0c60c80f961f0e71f3a9b524af6012062fe037a6");
  EXPECT_EQ(Derived("password", "salt", 2, 20), "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
  EXPECT_EQ(Derived("password", "salt", 4096, 20), "4b007901b765489abead49d926f721d065a429c1");
  EXPECT_EQ(Derived("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25),
            "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
  EXPECT_EQ(Derived(std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16),
            "56fa6aa75548099dcc37d7f03425e0c3");
}

// Beyond RFC 6070, checked against Python's hashlib: a WinZip AES-256 key (66 bytes, four
// output blocks, the last one cut), an empty password and an empty salt.
TEST(Pbkdf2HmacSha1, WinZipKeyLengthEmptyPasswordAndSalt) {
  EXPECT_EQ(Derived("password", "salt", 2, 66),
            "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957cae93136266537a8d7bf4b76c51094cc1ae010b1"
            "9923ddc4395cd064acb023ffd1edd5ef4be8ffe61426c28efa15");
  EXPECT_EQ(Derived("", "salt", 3, 20), "0cebfb1825d38ce91db4a69a0b9e776b2a2323eb");
  EXPECT_EQ(Derived("secret", "", 2, 20), "9715cb7fbc48f44327cc4b7354dc56b650b480ef");
}

}  // namespace
