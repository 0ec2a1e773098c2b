// The score the console's way: the microphone (a WAV file, pumped as fast as
// the test likes) heard through SingingScore while position reports follow
// the demo song, then a second song nobody sings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/FileCapture.h"
#include "lyrics_fixture.h"
#include "score/SingingScore.h"
#include "songs/MpkPackage.h"

namespace {

using namespace score;
constexpr long kRate = xaudio::Microphone::kRate;

void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}

std::string Wav(const std::vector<int16_t>& samples) {
    std::string s = "RIFF";
    Put(s, uint32_t(36 + samples.size() * 2), 4);
    s += "WAVEfmt ";
    for (uint32_t v : {16u, 1u, 1u}) Put(s, v, v == 16u ? 4 : 2);
    Put(s, uint32_t(kRate), 4);
    Put(s, uint32_t(kRate * 2), 4);
    Put(s, 2, 2);
    Put(s, 16, 2);
    s += "data";
    Put(s, uint32_t(samples.size() * 2), 4);
    s.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    return s;
}

TEST(SingingScore, ASungSongThenASilentOne) {
    const std::string mp3 = lyrics_test::TempPath("song.mp3"), gas = lyrics_test::TempPath("song.gas");
    ASSERT_EQ(SplitMpkParts(SOBREL_RUNTIME_DIR "/mpk/ZZ_0001.mpk", mp3.c_str(), gas.c_str()).status, MpkStatus::ok);
    auto lyrics = std::make_unique<CGasLyrics>();
    ASSERT_EQ(lyrics->Load(gas.c_str()), 1);
    const std::vector<ColourInterval> intervals = lyrics->ColourIntervals();
    const int songMs = intervals.back().end + 1000;

    // Tones on every syllable, the voice file starting with the song.
    std::vector<int16_t> voice(size_t(songMs) * kRate / 1000, 0);
    for (const ColourInterval& s : intervals)
        for (long i = long(s.start) * kRate / 1000; i < long(s.end) * kRate / 1000; ++i)
            voice[size_t(i)] = int16_t(9000 * std::sin(2 * M_PI * 247.0 * double(i) / kRate));
    const std::string wav = lyrics_test::WriteFile("voice.wav", Wav(voice));
    setenv("SOBREL_MIC_FILE", wav.c_str(), 1);
    xaudio::FileCapture::SetManual(true);
    const auto t0 = VoiceRecorder::Clock::time_point{} + std::chrono::hours(2);
    xaudio::FileCapture::SetStart(t0);

    xaudio::Microphone mic;
    SingingScore score(mic);
    mic.Start("");
    for (int i = 0; i < 500 && mic.GetStatus() != xaudio::Microphone::Status::listening; ++i) usleep(10000);
    ASSERT_EQ(mic.GetStatus(), xaudio::Microphone::Status::listening) << mic.LastError();

    // The song as the console follows it: 5 ms of microphone, a position
    // report every 10 ms.
    auto sing = [&](int fromMs) {
        for (int ms = 0; ms < songMs; ms += 5) {
            xaudio::FileCapture::Pump(kRate / 200);
            if (ms % 10 == 0) score.Position(ms, t0 + std::chrono::milliseconds(fromMs + ms));
        }
    };
    score.BeginSong(mp3);
    sing(0);
    const ScoreResult sung = score.EndSong(*lyrics, {});
    ASSERT_TRUE(sung.heard);
    EXPECT_GE(sung.rhythm, 90);
    EXPECT_EQ(sung.syllables, int(intervals.size()));

    // The file has ended: the microphone hears silence now.
    score.BeginSong(mp3);
    sing(songMs);
    EXPECT_FALSE(score.EndSong(*lyrics, {}).heard);

    mic.Stop();
    xaudio::FileCapture::SetManual(false);
    unsetenv("SOBREL_MIC_FILE");
}

}  // namespace
