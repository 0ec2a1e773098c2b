// Deflate decompression (raw deflate streams, as zip entries hold them) and
// the CRC-32 that zip archives check their entries with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinds {

enum class InflateStatus {
    ok,         // a final block was decoded
    truncated,  // the input ended before the final block did
    damaged,    // a code or a block header that deflate does not allow
    tooLarge,   // the output would pass maxOutput
};

// Decodes the deflate stream in[0..size) into out (replacing what it held),
// never writing more than maxOutput bytes. consumed, when given, receives
// the bytes of input the stream took (its last byte counted whole).
InflateStatus Inflate(const uint8_t* in, size_t size, size_t maxOutput, std::vector<uint8_t>& out,
                      size_t* consumed = nullptr);

const char* InflateStatusText(InflateStatus status);

// CRC-32 (ISO 3309, as zip and PNG use it), continued from crc (0 to begin).
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace kinds
