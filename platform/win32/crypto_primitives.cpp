// The primitives from the system's own bcrypt.dll: AES in ECB mode as the block function, the
// HMAC-SHA1 provider, and its PBKDF2.

#include "platform/crypto_primitives.h"

#include <cassert>
#include <vector>

#include "platform/exception.h"
#include "platform/win32/windows_api.h"

namespace {

// Turns any failing NTSTATUS into an Exception naming the step, so each bcrypt call below either
// succeeds or throws.
void Check(NTSTATUS status, const char* what) {
  if (!BCRYPT_SUCCESS(status)) throw Exception(std::string("bcrypt: ") + what + " failed");
}

// The providers are opened once, at the first object's construction (on the thread that
// starts the work, where a failure can be reported), and kept for the process.
struct TProviders {
  BCRYPT_ALG_HANDLE aes = nullptr;
  BCRYPT_ALG_HANDLE hmac = nullptr;
  TProviders() {
    Check(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0), "AES");
    const wchar_t ecb[] = BCRYPT_CHAIN_MODE_ECB;
    Check(BCryptSetProperty(aes, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(ecb)),
                            sizeof ecb, 0),
          "AES in ECB mode");
    Check(BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA1_ALGORITHM, nullptr,
                                      BCRYPT_ALG_HANDLE_HMAC_FLAG),
          "HMAC-SHA1");
  }
};

// The providers are opened on the first call; if the constructor throws, the static stays
// uninitialised and the next call tries again.
const TProviders& Providers() {
  static const TProviders providers;
  return providers;
}

PUCHAR Bytes(const uint8_t* data) { return const_cast<PUCHAR>(data); }

}  // namespace

struct TAesBlockCipher::TState {
  BCRYPT_KEY_HANDLE key = nullptr;
  TState() = default;
  // A copy gets its own key object through BCryptDuplicateKey instead of sharing the handle, so
  // each destructor destroys only its own; a state without a key copies as one without a key.
  TState(const TState& other) {
    if (other.key) Check(BCryptDuplicateKey(other.key, &key, nullptr, 0, 0), "copying a key");
  }
  TState& operator=(const TState&) = delete;
  ~TState() { Release(); }
  void Release() {
    if (key) BCryptDestroyKey(key);
    key = nullptr;
  }
};

// Calling Providers() here makes a provider failure surface at construction, before any key is
// set.
TAesBlockCipher::TAesBlockCipher() : state_(std::make_unique<TState>()) { Providers(); }
TAesBlockCipher::~TAesBlockCipher() = default;
TAesBlockCipher::TAesBlockCipher(const TAesBlockCipher& other)
    : state_(std::make_unique<TState>(*other.state_)) {}
TAesBlockCipher& TAesBlockCipher::operator=(const TAesBlockCipher& other) {
  // The new state is built before the old one is dropped, so a failing duplicate throws and leaves
  // this object unchanged.
  if (this != &other) state_ = std::make_unique<TState>(*other.state_);
  return *this;
}

void TAesBlockCipher::SetKey(const uint8_t* key, size_t size) {
  assert(size == 16 || size == 24 || size == 32);
  // The old key object is destroyed first, so a new key never leaks the previous handle.
  state_->Release();
  Check(BCryptGenerateSymmetricKey(Providers().aes, &state_->key, nullptr, 0, Bytes(key),
                                   static_cast<ULONG>(size), 0),
        "making an AES key");
}

void TAesBlockCipher::EncryptBlocks(uint8_t* blocks, size_t size) {
  ULONG written = 0;
  // Encryption is in place, with input and output the same buffer; with no padding flag bcrypt
  // refuses a size that is not a multiple of 16, and Check throws.
  Check(BCryptEncrypt(state_->key, blocks, static_cast<ULONG>(size), nullptr, nullptr, 0, blocks,
                      static_cast<ULONG>(size), &written, 0),
        "AES encryption");
}

struct THmacSha1::TState {
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<uint8_t> key;  // to start the next message after a digest
  TState() = default;
  TState(const TState& other) : key(other.key) {
    if (other.hash) Check(BCryptDuplicateHash(other.hash, &hash, nullptr, 0, 0), "copying HMAC");
  }
  TState& operator=(const TState&) = delete;
  ~TState() {
    Release();
    SecureZeroMemory(key.data(), key.size());
  }
  void Release() {
    if (hash) BCryptDestroyHash(hash);
    hash = nullptr;
  }
  // A finished hash cannot take more data, so each message begins with a new hash object made from
  // the stored key.
  void Start() {
    Release();
    Check(BCryptCreateHash(Providers().hmac, &hash, nullptr, 0, key.data(),
                           static_cast<ULONG>(key.size()), 0),
          "HMAC-SHA1 keying");
  }
};

THmacSha1::THmacSha1() : state_(std::make_unique<TState>()) { Providers(); }
THmacSha1::~THmacSha1() = default;
THmacSha1::THmacSha1(const THmacSha1& other) : state_(std::make_unique<TState>(*other.state_)) {}
THmacSha1& THmacSha1::operator=(const THmacSha1& other) {
  if (this != &other) state_ = std::make_unique<TState>(*other.state_);
  return *this;
}

void THmacSha1::SetKey(const uint8_t* key, size_t size) {
  // The old key bytes are wiped before the new ones are assigned, so a reallocation leaves no copy
  // of them behind.
  SecureZeroMemory(state_->key.data(), state_->key.size());
  state_->key.assign(key, key + size);
  state_->Start();
}

void THmacSha1::Update(const uint8_t* data, size_t size) {
  Check(BCryptHashData(state_->hash, Bytes(data), static_cast<ULONG>(size), 0), "HMAC-SHA1");
}

void THmacSha1::Digest(uint8_t* code, size_t size) {
  uint8_t full[kDigestSize];
  Check(BCryptFinishHash(state_->hash, full, kDigestSize, 0), "HMAC-SHA1");
  // Only the first size bytes of the full digest are given out; a size above kDigestSize still
  // fills just kDigestSize bytes.
  for (size_t i = 0; i < size && i < kDigestSize; ++i) code[i] = full[i];
  SecureZeroMemory(full, sizeof full);
  // Restarts with the same key, so the object takes the next message right after a digest.
  state_->Start();
}

void Pbkdf2HmacSha1(std::string_view password, const uint8_t* salt, size_t saltSize,
                    unsigned iterations, uint8_t* key, size_t size) {
  // The provider wants a buffer even for an empty password or salt.
  const uint8_t none = 0;
  Check(BCryptDeriveKeyPBKDF2(
            Providers().hmac,
            password.empty() ? Bytes(&none) : reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())),
            static_cast<ULONG>(password.size()), saltSize == 0 ? Bytes(&none) : Bytes(salt),
            static_cast<ULONG>(saltSize), iterations, key, static_cast<ULONG>(size), 0),
        "PBKDF2");
}
