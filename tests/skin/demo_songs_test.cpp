// The demo songs shipped in the runtime folder: found by number through the
// song list, their lyrics loadable with the header the console reads, and
// their timing in step with the lyrics and inside the music.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lyrics/GasLyrics.h"
#include "platform/codepage.h"
#include "songs/MpkDirs.h"

namespace {

namespace fs = std::filesystem;

struct DemoSong {
    int digits[4];
    const char* title;  // header line 2
    bool package;       // ZZ_nnnn.mpk, else ZZ_nnnn.mp3 with ZZ_nnnn.gas
    const char* magic;  // GAS version of its lyrics
};

const DemoSong kSongs[] = {
    {{0, 0, 0, 1}, "아리랑", true, "GAS 1.1"},
    {{0, 0, 0, 2}, "도라지 타령", false, "GAS 1.0"},
    {{0, 0, 0, 3}, "밀양 아리랑", true, "GAS 1.1"},
};

void PrintTo(const DemoSong& s, std::ostream* os) {
    *os << "ZZ_" << s.digits[0] << s.digits[1] << s.digits[2] << s.digits[3] << (s.package ? ".mpk" : ".mp3");
}

std::string Bytes(const std::string& cp949Path) {
    std::string out;
    if (FILE* f = platform::OpenFile(cp949Path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// Playing time of an MPEG audio layer III stream in milliseconds, from its
// frame headers (an ID3v2 tag in front is skipped); 0 when no frame is
// found. rate receives the sampling rate of the first frame.
int Mp3DurationMs(const std::string& data, int& rate) {
    static const int kBitrate1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kBitrate2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kRate[] = {44100, 48000, 32000, 0};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t at = 0;
    if (data.size() >= 10 && std::memcmp(p, "ID3", 3) == 0)
        at = 10 + ((p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F));
    int64_t samples = 0;
    rate = 0;
    while (at + 4 <= data.size() && p[at] == 0xFF && (p[at + 1] & 0xE0) == 0xE0) {
        const int version = (p[at + 1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const int layer = (p[at + 1] >> 1) & 3;    // 1: layer III
        const int bitrateIndex = p[at + 2] >> 4, rateIndex = (p[at + 2] >> 2) & 3, padding = (p[at + 2] >> 1) & 1;
        if (version == 1 || layer != 1 || kRate[rateIndex] == 0) break;
        const int frameRate = kRate[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
        const int kbps = version == 3 ? kBitrate1[bitrateIndex] : kBitrate2[bitrateIndex];
        const int frameSamples = version == 3 ? 1152 : 576;
        if (kbps == 0) break;
        if (rate == 0) rate = frameRate;
        samples += frameSamples;
        at += size_t(frameSamples / 8 * kbps * 1000 / frameRate + padding);
    }
    return rate ? int(samples * 1000 / rate) : 0;
}

class DemoSongs : public ::testing::TestWithParam<DemoSong> {
protected:
    // Splitting a package writes temp\0001.chk and temp\0002.chk under the
    // working directory, so the lookup runs in a scratch folder that sees
    // the runtime's song folder as .\mpk\ and reads the runtime's list.
    void SetUp() override {
        m_old = fs::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        m_dir = fs::temp_directory_path() / ("sobrel_demo_songs_" + std::to_string(getpid())) / name;
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::create_directory_symlink(fs::path(SOBREL_RUNTIME_DIR) / "mpk", m_dir / "mpk");
        fs::current_path(m_dir);
        m_dirs.LoadMpkDirs(SOBREL_RUNTIME_DIR "/mpklist.txt");
        const DemoSong& s = GetParam();
        m_number = SongNumber::Of(s.digits[0], s.digits[1], s.digits[2], s.digits[3]);

        m_lyrics = std::make_unique<CGasLyrics>();
        m_lyrics->Init(&m_owner, RECT{106, 324, 533, 385}, nullptr, nullptr);
    }
    void TearDown() override {
        fs::current_path(m_old);
        fs::remove_all(m_dir.parent_path());
    }

    // The song's files as the console gets them; fails the test when absent.
    void Resolve(std::string& mp3, std::string& gas) {
        CString mp3Path, gasPath;
        ASSERT_EQ(m_dirs.FindSongFiles(m_number, mp3Path, gasPath), 1);
        mp3 = static_cast<const char*>(mp3Path);
        gas = static_cast<const char*>(gasPath);
    }

    std::vector<int> PlayerTimes() const {
        std::vector<int> times;
        for (int i = 0; i < m_lyrics->m_timingCount; ++i)
            times.push_back(m_lyrics->ToPlayerTime(m_lyrics->m_timing[i] & 0x7FFFFFFF));
        return times;
    }

    fs::path m_dir, m_old;
    CMpkDirs m_dirs;
    SongNumber m_number{};
    platform::Surface m_window{640, 600};
    SurfaceLyricsOwner m_owner{&m_window};
    std::unique_ptr<CGasLyrics> m_lyrics;
};

TEST_P(DemoSongs, AreFoundThroughTheSongListUnderTheirNumber) {
    const DemoSong& s = GetParam();
    ASSERT_EQ(m_dirs.m_mpkDirCount, 1);
    EXPECT_STREQ(m_dirs.m_mpkDirs[0], ".\\mpk\\");
    EXPECT_EQ(m_dirs.FindSongDir(m_number), 1);

    std::string mp3, gas;
    ASSERT_NO_FATAL_FAILURE(Resolve(mp3, gas));
    const std::string stem = std::string(".\\mpk\\ZZ_") + char('0' + s.digits[0]) + char('0' + s.digits[1]) +
                             char('0' + s.digits[2]) + char('0' + s.digits[3]);
    EXPECT_EQ(mp3, s.package ? std::string("temp\\0001.chk") : stem + ".mp3");
    EXPECT_EQ(gas, s.package ? std::string("temp\\0002.chk") : stem + ".gas");
}

TEST_P(DemoSongs, LyricsLoadWithNumberTitleCreditsPagesAndHighlights) {
    const DemoSong& s = GetParam();
    std::string mp3, gas;
    ASSERT_NO_FATAL_FAILURE(Resolve(mp3, gas));
    EXPECT_EQ(Bytes(gas).substr(0, 8), std::string(s.magic, 8));
    ASSERT_EQ(m_lyrics->Load(gas.c_str()), 1);
    const CGasLyrics& l = *m_lyrics;

    // The console reads the number from the four characters after "#".
    const char* hash = std::strchr(l.m_lines[0], '#');
    ASSERT_NE(hash, nullptr) << l.m_lines[0];
    for (int d = 0; d < 4; ++d) EXPECT_EQ(hash[1 + d], '0' + s.digits[d]) << "digit " << d;
    EXPECT_STREQ(l.m_lines[2], s.title);
    for (int line = 5; line <= 7; ++line) EXPECT_NE(l.m_lines[line][0], 0) << "credit line " << line;

    ASSERT_GT(l.m_lineCount, CGasLyrics::FIRST_LYRIC_LINE + 2);
    int pageMarks = 0, highlighted = 0;
    for (int line = CGasLyrics::FIRST_LYRIC_LINE; line < l.m_lineCount; ++line) {
        const SyllableEntry* e = l.m_syllables[line];
        EXPECT_TRUE(CGasLyrics::IsSyllable(e[0])) << "line " << line << " sings nothing";
        for (; !CGasLyrics::IsTerminator(*e); ++e) {
            if (CGasLyrics::IsPageMark(*e)) {
                ++pageMarks;
                continue;
            }
            highlighted += e->highlight;
            // A line wider than the lyric area runs off its edges.
            EXPECT_GE(e->x, 0) << "line " << line;
            EXPECT_LE(e->x + e->width, CGasLyrics::AREA_WIDTH) << "line " << line;
        }
    }
    EXPECT_GE(pageMarks, 1);
    EXPECT_GT(highlighted, 0);
}

TEST_P(DemoSongs, TimingMatchesTheSyllablesAndEndsInsideTheMusic) {
    std::string mp3, gas;
    ASSERT_NO_FATAL_FAILURE(Resolve(mp3, gas));
    ASSERT_EQ(m_lyrics->Load(gas.c_str()), 1);
    const CGasLyrics& l = *m_lyrics;
    int rate = 0;
    const int durationMs = Mp3DurationMs(Bytes(mp3), rate);
    EXPECT_EQ(rate, 44100);
    EXPECT_GT(durationMs, 45000);
    EXPECT_LT(durationMs, 90000);

    const std::vector<int> times = PlayerTimes();
    ASSERT_FALSE(times.empty());
    // An intro plays before the first syllable, as a rest.
    EXPECT_NE(uint32_t(l.m_timing[0]) & CGasLyrics::REST_FLAG, 0u);
    EXPECT_GE(times[0], 2000);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1], times[i]) << "entry " << i;
    EXPECT_LE(times.back() + 1000, durationMs) << "the last syllable must end before the music does";

    // Every syllable is ended by exactly one entry without the rest flag.
    int syllables = 0, ends = 0;
    for (int line = CGasLyrics::FIRST_LYRIC_LINE; line < l.m_lineCount; ++line)
        for (const SyllableEntry* e = l.m_syllables[line]; !CGasLyrics::IsTerminator(*e); ++e)
            syllables += CGasLyrics::IsSyllable(*e);
    for (int i = 0; i < l.m_timingCount; ++i) ends += (uint32_t(l.m_timing[i]) & CGasLyrics::REST_FLAG) == 0;
    EXPECT_EQ(ends, syllables);

    // Played as the player reports positions, the timeline leaves the last
    // line exactly at the last entry.
    m_lyrics->DrawTitle();
    m_lyrics->Start();
    for (int position = 0; position < durationMs; position += 10) {
        m_lyrics->Update(position);
        if (position < times.back()) {
            ASSERT_FALSE(m_lyrics->IsFinished()) << "at " << position << " ms";
        }
    }
    EXPECT_TRUE(m_lyrics->IsFinished());
    EXPECT_EQ(m_lyrics->m_curLine, l.m_lineCount);
}

INSTANTIATE_TEST_SUITE_P(Runtime, DemoSongs, ::testing::ValuesIn(kSongs),
                         [](const ::testing::TestParamInfo<DemoSong>& info) {
                             return "ZZ_000" + std::to_string(info.param.digits[3]);
                         });

}  // namespace
