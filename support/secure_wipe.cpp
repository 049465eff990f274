#include "support/secure_wipe.h"

void SecureWipe(void* memory, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(memory);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void SecureWipe(std::string& text) {
  // The whole capacity: a string that shrank keeps its old characters past its size.
  text.resize(text.capacity());
  SecureWipe(text.data(), text.size());
  text.clear();
}
