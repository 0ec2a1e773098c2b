// The inflater against streams made by zlib (tests/data/kinds, made by
// make_deflate.py there) and against damaged streams written bit by bit.
#include "kinds/Inflate.h"
#include "kinds_fixture.h"

using namespace kinds_test;
using kinds::Inflate;
using kinds::InflateStatus;

namespace {

// The payload make_deflate.py packs.
std::vector<uint8_t> Payload() {
    std::string s;
    for (int i = 0; i < 600; ++i)
        s += "line " + std::to_string(i) + ": la la la, \xeb\x85\xb8\xeb\x9e\x98\xeb\xb0\xa9 " + std::to_string(i * i % 97) + "\n";
    uint64_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = (x * 1103515245 + 12345) % (uint64_t(1) << 31);
        s += char((x >> 16) & 0xFF);
    }
    s += s.substr(0, 3000);
    return Bytes(s);
}

// Bits in deflate's order: values from their lowest bit, Huffman codes from
// their highest.
class BitWriter {
public:
    BitWriter& Value(uint32_t v, int bits) {
        for (int i = 0; i < bits; ++i) Bit((v >> i) & 1);
        return *this;
    }
    BitWriter& Code(uint32_t code, int bits) {
        for (int i = bits - 1; i >= 0; --i) Bit((code >> i) & 1);
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return m_bytes; }

private:
    void Bit(uint32_t b) {
        if (m_n % 8 == 0) m_bytes.push_back(0);
        m_bytes.back() |= uint8_t(b << (m_n % 8));
        ++m_n;
    }
    std::vector<uint8_t> m_bytes;
    size_t m_n = 0;
};

// A stored block (final or not) holding data.
std::string StoredBlock(const std::string& data, bool final) {
    return std::string(1, char(final ? 1 : 0)) + Le16(uint16_t(data.size())) + Le16(uint16_t(~data.size())) + data;
}

InflateStatus Unpack(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t max = 1 << 20) {
    return Inflate(in.data(), in.size(), max, out);
}

}  // namespace

TEST(Inflate, DecodesZlibStreamsOfEveryBlockKind) {
    const std::vector<uint8_t> payload = Payload();
    for (const char* name : {"payload-dynamic.deflate", "payload-fixed.deflate", "payload-blocks.deflate"}) {
        const std::vector<uint8_t> packed = ReadAll(kData / name);
        ASSERT_FALSE(packed.empty()) << name;
        std::vector<uint8_t> out;
        size_t consumed = 0;
        EXPECT_EQ(Inflate(packed.data(), packed.size(), payload.size(), out, &consumed), InflateStatus::ok) << name;
        EXPECT_TRUE(out == payload) << name;
        EXPECT_EQ(consumed, packed.size()) << name;
        // What follows a stream is not part of it.
        std::vector<uint8_t> more = packed;
        more.insert(more.end(), {1, 2, 3});
        EXPECT_EQ(Inflate(more.data(), more.size(), payload.size(), out, &consumed), InflateStatus::ok) << name;
        EXPECT_EQ(consumed, packed.size()) << name;
    }
}

TEST(Inflate, StoredBlocksOfAnySizeOneAfterAnother) {
    const std::string a = "stored ", b(40000, 'x');
    std::vector<uint8_t> out;
    EXPECT_EQ(Unpack(Bytes(StoredBlock(a, false) + StoredBlock("", false) + StoredBlock(b, true)), out), InflateStatus::ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), a + b);
    // Empty: one final empty block.
    EXPECT_EQ(Unpack(Bytes(StoredBlock("", true)), out), InflateStatus::ok);
    EXPECT_TRUE(out.empty());
}

TEST(Inflate, FixedCodesWrittenBitByBit) {
    // "ab" then a match of length 11 at distance 2 (copying what it
    // writes), then the end of the block.
    BitWriter w;
    w.Value(1, 1).Value(1, 2);
    w.Code(0x30 + 'a', 8).Code(0x30 + 'b', 8);
    w.Code(9, 7).Value(0, 1);  // 265: length 11 or 12 by one extra bit
    w.Code(1, 5);              // distance code 1: distance 2
    w.Code(0, 7);              // 256
    std::vector<uint8_t> out;
    ASSERT_EQ(Unpack(w.Bytes(), out), InflateStatus::ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), "ababababababa");
}

struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
    InflateStatus expected;
};

class InflateDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(InflateDamage, IsRefused) {
    std::vector<uint8_t> out;
    EXPECT_EQ(Unpack(GetParam().bytes, out), GetParam().expected);
}

std::vector<Damage> DamageCases() {
    std::vector<Damage> cases;
    cases.push_back({"Empty", {}, InflateStatus::truncated});
    cases.push_back({"BlockTypeThree", {0x07}, InflateStatus::damaged});
    std::string stored = StoredBlock("hello", true);
    stored[3] ^= 1;
    cases.push_back({"StoredLengthsDisagree", Bytes(stored), InflateStatus::damaged});
    cases.push_back({"StoredCutShort", Bytes(StoredBlock("hello", true).substr(0, 8)), InflateStatus::truncated});
    cases.push_back({"NoFinalBlock", Bytes(StoredBlock("hello", false)), InflateStatus::truncated});
    // A match before anything was written.
    cases.push_back({"DistanceBeforeTheStart", BitWriter().Value(1, 1).Value(1, 2).Code(1, 7).Code(0, 5).Code(0, 7).Bytes(),
                     InflateStatus::damaged});
    // Distance codes 30 and 31 take part in the fixed code but mean nothing.
    cases.push_back({"DistanceCode30", BitWriter().Value(1, 1).Value(1, 2).Code(0x30 + 'a', 8).Code(1, 7).Code(30, 5).Bytes(),
                     InflateStatus::damaged});
    // Length code 286 likewise.
    cases.push_back({"LengthCode286", BitWriter().Value(1, 1).Value(1, 2).Code(0xC6, 8).Bytes(), InflateStatus::damaged});
    // A dynamic header whose code length code gives three codes one bit long.
    cases.push_back({"OversubscribedCodeLengths",
                     BitWriter().Value(1, 1).Value(2, 2).Value(0, 5).Value(0, 5).Value(0, 4).Value(1, 3).Value(1, 3).Value(1, 3).Value(0, 3).Bytes(),
                     InflateStatus::damaged});
    // A dynamic block without an end-of-block code: every literal/length
    // length 8 but that of 256 zero, written with code length code lengths
    // of 1 for symbols 0 and 8.
    {
        BitWriter w;
        w.Value(1, 1).Value(2, 2).Value(0, 5).Value(0, 5).Value(15, 4);
        // Order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1 15.
        for (int sym : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15}) w.Value(sym == 0 || sym == 8 ? 1 : 0, 3);
        for (int i = 0; i < 258; ++i) w.Code(i == 256 ? 0 : 1, 1);  // symbol 0 codes as 0, symbol 8 as 1
        cases.push_back({"NoEndOfBlockCode", w.Bytes(), InflateStatus::damaged});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateDamage, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Inflate, EveryCutOfAStreamIsRefused) {
    const std::vector<uint8_t> packed = ReadAll(kData / "payload-blocks.deflate");
    ASSERT_FALSE(packed.empty());
    std::vector<uint8_t> out;
    for (size_t n = 0; n < packed.size(); n += (n < 64 || packed.size() - n < 64) ? 1 : 97) {
        const InflateStatus s = Inflate(packed.data(), n, 1 << 20, out);
        EXPECT_NE(s, InflateStatus::ok) << n;
    }
}

TEST(Inflate, StopsAtTheOutputLimit) {
    const std::vector<uint8_t> zeros = ReadAll(kData / "zeros-1mb.deflate");
    ASSERT_FALSE(zeros.empty());
    std::vector<uint8_t> out;
    EXPECT_EQ(Unpack(zeros, out, 1000), InflateStatus::tooLarge);
    EXPECT_LE(out.size(), 1000u);
    EXPECT_EQ(Unpack(zeros, out, (1 << 20) - 1), InflateStatus::tooLarge);
    EXPECT_EQ(Unpack(zeros, out, 1 << 20), InflateStatus::ok);
    EXPECT_EQ(out, std::vector<uint8_t>(1 << 20, 0));
    EXPECT_EQ(Unpack(Bytes(StoredBlock("12345", true)), out, 4), InflateStatus::tooLarge);
}

TEST(Crc32, KnownValuesAndContinuation) {
    const std::string check = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(kinds::Crc32(p, check.size()), 0xCBF43926u);
    EXPECT_EQ(kinds::Crc32(p, 0), 0u);
    EXPECT_EQ(kinds::Crc32(p + 4, 5, kinds::Crc32(p, 4)), 0xCBF43926u);
}
