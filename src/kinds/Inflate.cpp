// A small inflater in the manner of zlib's puff: canonical Huffman codes
// decoded from their counts per length, with a table for the short codes in
// front so that most symbols cost one lookup. Every read is checked against
// the end of the input, every copy against what has been written.
#include "kinds/Inflate.h"

#include <algorithm>
#include <cstring>

namespace kinds {

namespace {

constexpr int kMaxBits = 15;
constexpr int kFastBits = 9;
constexpr int kMaxLitLenCodes = 286;  // 286 and 287 take part in the fixed code but never occur
constexpr int kMaxDistCodes = 30;

// Decoding tables of one prefix code.
struct Huffman {
    uint16_t count[kMaxBits + 1];   // number of codes of each length
    uint16_t symbol[288];           // symbols in canonical order
    uint16_t fast[1 << kFastBits];  // symbol << 4 | length for codes up to kFastBits long, read from the
                                    // stream's next bits; 0 where the code is longer (or none)
};

enum class BuildResult { complete, incomplete, oversubscribed };

BuildResult Build(Huffman& h, const uint8_t* lengths, int n) {
    std::memset(h.count, 0, sizeof h.count);
    for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left = (left << 1) - h.count[len];
        if (left < 0) return BuildResult::oversubscribed;
    }
    uint16_t offset[kMaxBits + 2] = {};
    for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = uint16_t(offset[len] + h.count[len]);
    uint16_t next[kMaxBits + 1] = {};
    int code = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        code = (code + (len > 1 ? h.count[len - 1] : 0)) << 1;
        next[len] = uint16_t(code);
    }
    std::memset(h.fast, 0, sizeof h.fast);
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        h.symbol[offset[len]++] = uint16_t(s);
        const int c = next[len]++;
        if (len > kFastBits) continue;
        // Codes go into the stream from their most significant bit; the
        // stream is read from the least significant bit of each byte.
        int reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
        for (int k = reversed; k < (1 << kFastBits); k += 1 << len) h.fast[k] = uint16_t(s << 4 | len);
    }
    return left > 0 ? BuildResult::incomplete : BuildResult::complete;
}

// As zlib: a code may leave patterns unused only when it is a single code
// of one bit (or no code at all, for distances).
bool Acceptable(const Huffman& h, BuildResult r) {
    if (r == BuildResult::complete) return true;
    if (r == BuildResult::oversubscribed) return false;
    int codes = 0;
    for (int len = 1; len <= kMaxBits; ++len) codes += h.count[len];
    return codes == 0 || (codes == 1 && h.count[1] == 1);
}

constexpr int kTruncated = -2;
constexpr int kDamaged = -1;

class Bits {
public:
    Bits(const uint8_t* in, size_t size) : m_in(in), m_size(size) {}

    bool Take(int n, uint32_t& v) {
        if (m_count < n) Refill();
        if (m_count < n) return false;
        v = uint32_t(m_buf & ((uint64_t(1) << n) - 1));
        m_buf >>= n;
        m_count -= n;
        return true;
    }

    int Decode(const Huffman& h) {
        if (m_count < kMaxBits) Refill();
        const uint16_t e = h.fast[m_buf & ((1u << kFastBits) - 1)];
        if (e != 0 && (e & 15) <= m_count) {
            m_buf >>= (e & 15);
            m_count -= (e & 15);
            return e >> 4;
        }
        // Bit by bit: codes of each length are consecutive numbers, the
        // first of them following the last code of the length before.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            if (m_count == 0) return kTruncated;
            code |= int(m_buf & 1);
            m_buf >>= 1;
            --m_count;
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return kDamaged;
    }

    // Drops the bits up to the next byte boundary.
    void Align() {
        const int drop = m_count & 7;
        m_buf >>= drop;
        m_count -= drop;
    }

    // Copies n whole bytes (after Align) to dst; false when the input has fewer.
    bool Bytes(uint8_t* dst, size_t n) {
        while (n && m_count >= 8) {
            *dst++ = uint8_t(m_buf);
            m_buf >>= 8;
            m_count -= 8;
            --n;
        }
        if (n > m_size - m_pos) return false;
        std::memcpy(dst, m_in + m_pos, n);
        m_pos += n;
        return true;
    }

    size_t Consumed() const { return m_pos - size_t(m_count / 8); }

private:
    void Refill() {
        while (m_count <= 56 && m_pos < m_size) {
            m_buf |= uint64_t(m_in[m_pos++]) << m_count;
            m_count += 8;
        }
    }

    const uint8_t* m_in;
    size_t m_size;
    size_t m_pos = 0;
    uint64_t m_buf = 0;
    int m_count = 0;
};

class Output {
public:
    Output(std::vector<uint8_t>& out, size_t max, size_t inputSize) : m_out(out), m_max(max) {
        m_out.clear();
        m_out.resize(std::min(max, std::max<size_t>(inputSize * 4, 4096)));
    }
    // Room for n more bytes; false when that would pass the limit.
    bool Room(size_t n) {
        if (n > m_max - m_n) return false;
        if (m_n + n > m_out.size()) m_out.resize(std::min(m_max, std::max(m_n + n, m_out.size() * 2)));
        return true;
    }
    uint8_t* End() { return m_out.data() + m_n; }
    void Put(uint8_t b) { m_out[m_n++] = b; }
    void Added(size_t n) { m_n += n; }
    size_t Size() const { return m_n; }
    // Copies length bytes from distance back; they may overlap what they write.
    void Copy(size_t distance, size_t length) {
        uint8_t* to = m_out.data() + m_n;
        const uint8_t* from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            for (size_t i = 0; i < length; ++i) to[i] = from[i];
        }
        m_n += length;
    }
    void Finish() { m_out.resize(m_n); }

private:
    std::vector<uint8_t>& m_out;
    size_t m_max;
    size_t m_n = 0;
};

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct FixedCodes {
    Huffman litLen, dist;
    FixedCodes() {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        Build(litLen, lengths, 288);
        // 32 distance codes, of which 30 and 31 mean nothing: they must
        // decode, to be refused as damage rather than read as a cut.
        std::fill(lengths, lengths + 32, 5);
        Build(dist, lengths, 32);
    }
};

InflateStatus Codes(Bits& bits, Output& out, const Huffman& litLen, const Huffman& dist) {
    for (;;) {
        int symbol = bits.Decode(litLen);
        if (symbol < 0) return symbol == kTruncated ? InflateStatus::truncated : InflateStatus::damaged;
        if (symbol < 256) {
            if (!out.Room(1)) return InflateStatus::tooLarge;
            out.Put(uint8_t(symbol));
            continue;
        }
        if (symbol == 256) return InflateStatus::ok;
        symbol -= 257;
        if (symbol >= 29) return InflateStatus::damaged;
        uint32_t extra;
        if (!bits.Take(kLengthExtra[symbol], extra)) return InflateStatus::truncated;
        const size_t length = kLengthBase[symbol] + extra;
        symbol = bits.Decode(dist);
        if (symbol < 0) return symbol == kTruncated ? InflateStatus::truncated : InflateStatus::damaged;
        if (symbol >= kMaxDistCodes) return InflateStatus::damaged;
        if (!bits.Take(kDistExtra[symbol], extra)) return InflateStatus::truncated;
        const size_t distance = kDistBase[symbol] + extra;
        if (distance > out.Size()) return InflateStatus::damaged;
        if (!out.Room(length)) return InflateStatus::tooLarge;
        out.Copy(distance, length);
    }
}

InflateStatus Stored(Bits& bits, Output& out) {
    bits.Align();
    uint32_t len, nlen;
    if (!bits.Take(16, len) || !bits.Take(16, nlen)) return InflateStatus::truncated;
    if (len != (~nlen & 0xFFFF)) return InflateStatus::damaged;
    if (!out.Room(len)) return InflateStatus::tooLarge;
    if (!bits.Bytes(out.End(), len)) return InflateStatus::truncated;
    out.Added(len);
    return InflateStatus::ok;
}

InflateStatus Dynamic(Bits& bits, Output& out) {
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint32_t hlit, hdist, hclen;
    if (!bits.Take(5, hlit) || !bits.Take(5, hdist) || !bits.Take(4, hclen)) return InflateStatus::truncated;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > kMaxLitLenCodes || hdist > kMaxDistCodes) return InflateStatus::damaged;
    uint8_t lengths[kMaxLitLenCodes + kMaxDistCodes] = {};
    for (uint32_t i = 0; i < hclen; ++i) {
        uint32_t v;
        if (!bits.Take(3, v)) return InflateStatus::truncated;
        lengths[kOrder[i]] = uint8_t(v);
    }
    Huffman lengthCode;
    if (Build(lengthCode, lengths, 19) != BuildResult::complete) return InflateStatus::damaged;
    std::memset(lengths, 0, sizeof lengths);
    const uint32_t total = hlit + hdist;
    for (uint32_t n = 0; n < total;) {
        const int symbol = bits.Decode(lengthCode);
        if (symbol < 0) return symbol == kTruncated ? InflateStatus::truncated : InflateStatus::damaged;
        if (symbol < 16) {
            lengths[n++] = uint8_t(symbol);
            continue;
        }
        uint8_t value = 0;
        uint32_t repeat;
        if (symbol == 16) {
            if (n == 0) return InflateStatus::damaged;
            value = lengths[n - 1];
            if (!bits.Take(2, repeat)) return InflateStatus::truncated;
            repeat += 3;
        } else if (symbol == 17) {
            if (!bits.Take(3, repeat)) return InflateStatus::truncated;
            repeat += 3;
        } else {
            if (!bits.Take(7, repeat)) return InflateStatus::truncated;
            repeat += 11;
        }
        if (repeat > total - n) return InflateStatus::damaged;
        std::memset(lengths + n, value, repeat);
        n += repeat;
    }
    if (lengths[256] == 0) return InflateStatus::damaged;  // no end-of-block code
    Huffman litLen, dist;
    if (!Acceptable(litLen, Build(litLen, lengths, int(hlit)))) return InflateStatus::damaged;
    if (!Acceptable(dist, Build(dist, lengths + hlit, int(hdist)))) return InflateStatus::damaged;
    return Codes(bits, out, litLen, dist);
}

}  // namespace

InflateStatus Inflate(const uint8_t* in, size_t size, size_t maxOutput, std::vector<uint8_t>& out, size_t* consumed) {
    static const FixedCodes fixed;
    Bits bits(in, size);
    Output output(out, maxOutput, size);
    InflateStatus status = InflateStatus::ok;
    for (uint32_t last = 0; status == InflateStatus::ok && !last;) {
        uint32_t type;
        if (!bits.Take(1, last) || !bits.Take(2, type)) {
            status = InflateStatus::truncated;
            break;
        }
        switch (type) {
        case 0: status = Stored(bits, output); break;
        case 1: status = Codes(bits, output, fixed.litLen, fixed.dist); break;
        case 2: status = Dynamic(bits, output); break;
        default: status = InflateStatus::damaged; break;
        }
    }
    output.Finish();
    if (consumed) *consumed = bits.Consumed();
    return status;
}

const char* InflateStatusText(InflateStatus status) {
    switch (status) {
    case InflateStatus::ok: return "ok";
    case InflateStatus::truncated: return "the compressed data ends too soon";
    case InflateStatus::damaged: return "the compressed data is damaged";
    case InflateStatus::tooLarge: return "the data unpacks to more than it should";
    }
    return "?";
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    static const auto table = [] {
        struct Table {
            uint32_t v[256];
        } t;
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace kinds
