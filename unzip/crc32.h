#pragma once
// CRC-32 as ZIP uses it: reflected polynomial 0xEDB88320. Callers start from
// 0xFFFFFFFF and invert at the end; these functions never invert.

#include <cstdint>

// One table step: the register after feeding byte b.
uint32_t UpdateCRC32(uint32_t crc, uint8_t b);

// Feeds count bytes of buffer; count <= 0 leaves crc alone.
void CRCBuffer(uint32_t& crc, const uint8_t* buffer, int32_t count);
