// The microphone on the test's own devices: a WAV file as the microphone
// (handed on as fast as the test pumps it) and the fake output keeping what
// the monitor wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/Echo.h"
#include "audio/FakeOutput.h"
#include "audio/FileCapture.h"
#include "audio/Microphone.h"

namespace {

using namespace xaudio;

constexpr long kRate = 48000;

std::string TempFile(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("mic_test." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

std::string Wav(const std::vector<int16_t>& samples, long rate, int channels = 1) {
    std::string s = "RIFF";
    Put32(s, uint32_t(36 + samples.size() * 2));
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, uint16_t(channels));
    Put32(s, uint32_t(rate));
    Put32(s, uint32_t(rate * channels * 2));
    Put16(s, uint16_t(channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, uint32_t(samples.size() * 2));
    s.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    return s;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = TempFile(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

class MicrophoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeOutput::Settings s;
        s.capacityFrames = kRate * 10;
        s.keepWritten = true;
        FakeOutput::Configure(s);
        SelectOutputDriver("fake");
        FileCapture::SetManual(true);
        FakeOutput::Kept();
    }
    void TearDown() override {
        unsetenv("SOBREL_MIC_FILE");
        FileCapture::SetManual(false);
        SelectOutputDriver(nullptr);
        FakeOutput::Configure({});
        FakeOutput::Kept();
    }
    // Waits (a few seconds at most) for the microphone's own thread.
    template <class F>
    static bool Eventually(F done) {
        for (int i = 0; i < 500 && !done(); ++i) usleep(10000);
        return done();
    }
};

// A click sung into the microphone comes out of the monitor with its
// repeats at the echo's delay, each quieter than the one before.
TEST_F(MicrophoneTest, EchoRepeatsAtItsDelayEachQuieter) {
    std::vector<int16_t> voice(size_t(kRate) * 2, 0);
    const long clickAt = kRate / 2;
    for (long i = 0; i < kRate / 200; ++i)  // 5 ms at 1 kHz
        voice[size_t(clickAt + i)] = int16_t(20000 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
    setenv("SOBREL_MIC_FILE", WriteFile("click.wav", Wav(voice, kRate)).c_str(), 1);

    const int level = 3;
    Microphone mic;
    mic.SetEcho(level);
    mic.SetVolume(8);  // the microphone's own level
    mic.SetMonitoring(true);
    mic.Start("");
    ASSERT_TRUE(Eventually([&] { return mic.GetStatus() == Microphone::Status::listening; })) << mic.LastError();
    EXPECT_EQ(mic.DeviceName().rfind("file:", 0), 0u);
    // Silence until the monitor's stream is there and writes.
    std::vector<int16_t> out;
    ASSERT_TRUE(Eventually([&] {
        FileCapture::Pump(kRate / 1000);
        out = FakeOutput::Kept();
        return !out.empty();
    }));
    // The file starts again from where the pumping reached; the click
    // comes within its first second.
    for (int i = 0; i < 400; ++i) FileCapture::Pump(kRate / 200);
    std::vector<int16_t> more = FakeOutput::Kept();
    out.insert(out.end(), more.begin(), more.end());

    size_t onset = 0;
    while (onset < out.size() && std::abs(out[onset]) < 1000) ++onset;
    ASSERT_LT(onset, out.size()) << "the click was not monitored";
    auto peak = [&](long fromMs, long toMs) {
        int top = 0;
        for (long i = long(onset) + fromMs * kRate / 1000; i < long(onset) + toMs * kRate / 1000 && i < long(out.size()); ++i)
            top = std::max(top, std::abs(int(out[size_t(i)])));
        return top;
    };
    const long delay = Echo::kSteps[level].delayMs;
    const int direct = peak(0, 6);
    EXPECT_GT(direct, 15000);
    int previous = direct;
    for (int k = 1; k <= 3; ++k) {
        const int repeat = peak(k * delay - 2, k * delay + 12);
        const int before = peak(k * delay - 40, k * delay - 15);  // quiet between the repeats
        EXPECT_LT(repeat, previous) << "repeat " << k;
        EXPECT_GT(repeat, direct / 40) << "repeat " << k;
        EXPECT_LT(before, repeat / 4) << "repeat " << k;
        previous = repeat;
    }
}

// A stream takes the voice in steps as its server asks, not a block at a
// time: what does not fit waits for the next block, so every frame sung is
// played, in order (leaving it out had the stream run dry once a minute).
// When the stream takes nothing for a while, only the latest voice is kept
// waiting, so it never falls far behind.
TEST_F(MicrophoneTest, MonitorPlaysEveryFrameAndNeverFallsBehind) {
    static std::atomic<int64_t> clockUs{0};
    clockUs = 0;
    FakeOutput::Settings settings;
    settings.now = [] { return FakeOutput::Clock::time_point(std::chrono::microseconds(clockUs.load())); };
    settings.capacityFrames = kRate / 100;  // 10 ms: two blocks
    settings.keepWritten = true;
    FakeOutput::Configure(settings);
    std::vector<int16_t> voice(size_t(kRate) * 2);
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = int16_t(i % 20000);  // each frame says where it is
    setenv("SOBREL_MIC_FILE", WriteFile("ramp.wav", Wav(voice, kRate)).c_str(), 1);
    Microphone mic;
    std::atomic<int> latest{-1};  // the last frame sung
    mic.SetVoiceSink([&](const int16_t* s, long n, AudioCapture::Clock::time_point) { latest = s[n - 1]; });
    mic.SetEcho(0);
    mic.SetVolume(8);  // unchanged
    mic.SetMonitoring(true);
    mic.Start("");
    ASSERT_TRUE(Eventually([&] { return mic.GetStatus() == Microphone::Status::listening; })) << mic.LastError();
    std::vector<int16_t> out;
    ASSERT_TRUE(Eventually([&] {
        FileCapture::Pump(kRate / 1000);
        out = FakeOutput::Kept();
        return !out.empty();
    }));
    // The stream full; then, by turns, the device plays 4 ms or 6 ms and a
    // block of 5 ms comes: every other block finds less room than it brings.
    const long block = kRate / 200;
    FileCapture::Pump(2 * block);
    for (int i = 0; i < 200; ++i) {
        clockUs += i % 2 ? 6000 : 4000;
        FileCapture::Pump(block);
    }
    std::vector<int16_t> more = FakeOutput::Kept();
    out.insert(out.end(), more.begin(), more.end());
    ASSERT_GT(out.size(), size_t(190 * block));
    size_t gaps = 0;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] != (out[i - 1] + 1) % 20000) ++gaps;
    EXPECT_EQ(gaps, 0u) << "frames left out of the monitored voice";
    EXPECT_EQ(mic.LeftOutFrames(), 0);

    // The device takes nothing for 100 ms; when it goes on, the voice it
    // plays first is no further behind the latest sung than the voice may
    // wait (20 ms, which holds up to 0.5 % more of it while a long wait is
    // squeezed away) and a block, and what was left out is counted.
    FakeOutput::SetStalled(true);
    for (int i = 0; i < 20; ++i) {
        FileCapture::Pump(block);
        clockUs += 5000;
    }
    FakeOutput::SetStalled(false);
    FakeOutput::Kept();
    clockUs += 5000;
    FileCapture::Pump(block);
    const std::vector<int16_t> after = FakeOutput::Kept();
    ASSERT_FALSE(after.empty());
    const double waits = double(kRate * Microphone::kMonitorBacklogUs) / 1e6 * (1 + ClockMatch::kMaxPpm * 1e-6);
    EXPECT_LT((latest - after.front() + 20000) % 20000, int(waits) + block);
    EXPECT_GT(mic.LeftOutFrames(), 0);
}

// The speaker's clock is never quite the microphone's. One 0.1 % faster
// than the microphone emptied the 10 ms stream in ten seconds, and the voice
// dropped out from then on; one 0.1 % slower let the voice pile up until it
// was left out. Over a minute of each the voice is stretched or squeezed to
// the speaker's pace instead: the stream never runs dry, nothing is left
// out, and a sung tone comes out whole, with no frame repeated or skipped.
TEST_F(MicrophoneTest, MonitorKeepsPaceWithASpeakerOnAClockOfItsOwn) {
    struct Case {
        const char* speaker;
        long usPerBlock;  // what the speaker plays while the microphone brings 5 ms
        double ppm;       // the stretch that matches it
    };
    for (const Case& c : {Case{"faster", 5005, 1000.0}, Case{"slower", 4995, -1000.0}}) {
        SCOPED_TRACE(c.speaker);
        static std::atomic<int64_t> clockUs{0};
        clockUs = 0;
        FakeOutput::Settings settings;
        settings.now = [] { return FakeOutput::Clock::time_point(std::chrono::microseconds(clockUs.load())); };
        settings.capacityFrames = kRate / 100;
        settings.keepWritten = true;
        FakeOutput::Configure(settings);
        std::vector<int16_t> voice(size_t(kRate) * 61);
        for (size_t i = 0; i < voice.size(); ++i) voice[i] = int16_t(std::lround(10000 * std::sin(2 * M_PI * 440.0 * double(i) / kRate)));
        setenv("SOBREL_MIC_FILE", WriteFile("tone.wav", Wav(voice, kRate)).c_str(), 1);
        Microphone mic;
        mic.SetEcho(0);
        mic.SetVolume(8);
        mic.SetMonitoring(true);
        mic.Start("");
        ASSERT_TRUE(Eventually([&] { return mic.GetStatus() == Microphone::Status::listening; })) << mic.LastError();
        ASSERT_TRUE(Eventually([&] {
            FileCapture::Pump(kRate / 1000);
            return !FakeOutput::Kept().empty();
        }));
        const long block = kRate / 200;
        FileCapture::Pump(2 * block);
        std::vector<int16_t> out;
        for (int i = 0; i < 60 * 200; ++i) {
            FileCapture::Pump(block);
            clockUs += c.usPerBlock;
            const std::vector<int16_t> more = FakeOutput::Kept();
            out.insert(out.end(), more.begin(), more.end());
        }
        EXPECT_EQ(mic.MonitorUnderruns(), 0);
        EXPECT_EQ(mic.LeftOutFrames(), 0);
        EXPECT_NEAR(mic.MonitorDriftPpm(), c.ppm, 150.0);
        // A 440 Hz tone of 10000 bends by at most 33 from one frame to the
        // next; a frame repeated or skipped bends it by hundreds.
        int worst = 0;
        for (size_t i = 2; i < out.size(); ++i) worst = std::max(worst, std::abs(out[i] - 2 * out[i - 1] + out[i - 2]));
        EXPECT_LT(worst, 60);
        mic.Stop();
    }
}

// Without monitoring the voice still reaches its listener, and nothing is
// played.
TEST_F(MicrophoneTest, VoiceSinkHearsWithoutMonitoring) {
    std::vector<int16_t> voice(size_t(kRate), 1234);
    setenv("SOBREL_MIC_FILE", WriteFile("steady.wav", Wav(voice, kRate)).c_str(), 1);
    Microphone mic;
    std::atomic<long> frames{0};
    std::atomic<int> first{0};
    mic.SetVoiceSink([&](const int16_t* s, long n, AudioCapture::Clock::time_point) {
        if (frames == 0) first = s[0];
        frames += n;
    });
    mic.Start("");
    ASSERT_TRUE(Eventually([&] { return mic.GetStatus() == Microphone::Status::listening; }));
    ASSERT_TRUE(Eventually([&] {
        FileCapture::Pump(kRate / 100);
        return frames > 0;
    }));
    EXPECT_EQ(first, 1234);
    EXPECT_TRUE(FakeOutput::Kept().empty());
    EXPECT_FALSE(mic.Monitoring());
}

// No microphone is a state to show, not an error: the name is empty and
// the reason is kept; asked again, it stays so.
TEST_F(MicrophoneTest, MissingMicrophoneIsAState) {
    setenv("SOBREL_MIC_FILE", TempFile("no-such-voice.wav").c_str(), 1);
    Microphone mic;
    mic.SetMonitoring(true);
    mic.Start("");
    ASSERT_TRUE(Eventually([&] { return mic.GetStatus() == Microphone::Status::missing; }));
    EXPECT_EQ(mic.DeviceName(), "");
    EXPECT_NE(mic.LastError().find("no-such-voice.wav"), std::string::npos) << mic.LastError();
    mic.Stop();
    EXPECT_TRUE(Eventually([&] { return mic.GetStatus() == Microphone::Status::off; }));
}

TEST(ReadWav, MixesDownAndRefusesWhatIsNoPcmWav) {
    std::vector<int16_t> stereo = {1000, 3000, -2000, -4000};
    std::vector<int16_t> mono;
    long rate = 0;
    std::string error;
    ASSERT_TRUE(ReadWav(WriteFile("stereo.wav", Wav(stereo, 22050, 2)), &mono, &rate, &error)) << error;
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(mono, (std::vector<int16_t>{2000, -3000}));

    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } bad[] = {
        {"text.wav", "hello, this is no sound", "not a WAV file"},
        {"nodata.wav", Wav({}, 8000).substr(0, 36), "without its format or data"},
        {"adpcm.wav", [] { std::string w = Wav({1, 2}, 8000); w[20] = 2; return w; }(), "other than PCM"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(ReadWav(WriteFile(b.name, b.bytes), &mono, &rate, &error)) << b.name;
        EXPECT_NE(error.find(b.reason), std::string::npos) << b.name << ": " << error;
    }
    EXPECT_FALSE(ReadWav(TempFile("missing.wav"), &mono, &rate, &error));
}

TEST(Echo, VolumeStepsAreThreeDecibels) {
    EXPECT_EQ(Echo::VolumeGain(0), 0.0f);
    EXPECT_NEAR(Echo::VolumeGain(8), 1.0f, 1e-6);
    EXPECT_NEAR(20 * std::log10(Echo::VolumeGain(10)), 6.0, 1e-4);
    EXPECT_NEAR(20 * std::log10(Echo::VolumeGain(1)), -21.0, 1e-4);
    EXPECT_EQ(Echo::VolumeGain(12), Echo::VolumeGain(10));
}

}  // namespace
