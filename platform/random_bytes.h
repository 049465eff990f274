#pragma once
// Bytes from the system's random source, fit for salts and keys.

#include <cstddef>

// False when the source cannot deliver (it never delivers less than asked otherwise).
bool FillRandom(void* buffer, size_t size);
