// SHA-256 (FIPS 180-4), for recognising a source that was imported before:
// the same bytes give the same digest, on any machine and in any later
// version of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace songs {

class Sha256 {
public:
    Sha256();
    void Add(const void* data, size_t size);
    void Add(const std::string& bytes) { Add(bytes.data(), bytes.size()); }
    // The 32 bytes of the digest as 64 lower-case hexadecimal digits. The
    // object is spent afterwards.
    std::string HexDigest();

private:
    void Block(const uint8_t* block);
    uint32_t m_state[8];
    uint8_t m_buffer[64];
    size_t m_buffered = 0;  // bytes in m_buffer
    uint64_t m_length = 0;  // bytes added in all
};

}  // namespace songs
