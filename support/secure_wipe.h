#pragma once
// Overwrites memory that held a password or key material. A plain memset before the memory is
// freed is a dead store the optimiser may drop; these writes go through a volatile pointer, so
// they stay.

#include <cstddef>
#include <string>

void SecureWipe(void* memory, size_t size);
// The string's characters, then the string itself emptied.
void SecureWipe(std::string& text);
