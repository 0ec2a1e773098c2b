// The engine's inputs on their own: which driver of the table takes a
// source, and the FFmpeg input's sound, seeking, readers and failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/MidiInput.h"
#include "audio/SoundInput.h"
#include "audio/xaudio.h"
#include "recorder.h"

using namespace xaudio;
using audiotest::Fixture;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A copy of a fixture under another name, removed with the test.
class Renamed {
public:
    Renamed(const char* fixture, const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name)) {
        std::filesystem::copy_file(Fixture(fixture), m_path, std::filesystem::copy_options::overwrite_existing);
    }
    ~Renamed() { std::filesystem::remove(m_path); }
    std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

std::unique_ptr<SoundInput> Make(const SoundSource& source) {
    const InputDriver* driver = ChooseInputDriver(source);
    return driver ? driver->create() : nullptr;
}

// Opens a source with the driver the table chooses; fails the test when it
// does not open.
std::unique_ptr<SoundInput> OpenOrFail(const SoundSource& source) {
    auto input = Make(source);
    if (!input) {
        ADD_FAILURE() << "no driver for " << source.path;
        return nullptr;
    }
    const int err = input->Open(source);
    EXPECT_EQ(err, 0) << source.path << ": " << xaudio_error_string(short(err)) << " " << input->Reason();
    return err == 0 ? std::move(input) : nullptr;
}

std::vector<int16_t> ReadAll(SoundInput& input, long chunk = 4096) {
    std::vector<int16_t> all, buf(size_t(chunk) * 2);
    long n;
    while ((n = input.Read(buf.data(), chunk)) > 0) all.insert(all.end(), buf.begin(), buf.begin() + n * input.Channels());
    return all;
}

SoundSource FileSource(const std::string& path) {
    SoundSource s;
    s.path = path;
    return s;
}

// A reader that only goes forward (and back to its start), as a member
// of a zip being inflated would.
class ForwardOnly : public ByteSource {
public:
    explicit ForwardOnly(std::string bytes) : m_bytes(std::move(bytes)) {}
    long Read(uint8_t* buffer, long size) override {
        const long n = long(std::min<size_t>(size_t(size), m_bytes.size() - m_at));
        std::memcpy(buffer, m_bytes.data() + m_at, size_t(n));
        m_at += size_t(n);
        return n;
    }
    bool Seek(int64_t offset) override {
        if (offset != 0 && uint64_t(offset) != m_at) return false;
        m_at = size_t(offset);
        return true;
    }
    int64_t Size() const override { return -1; }

private:
    std::string m_bytes;
    size_t m_at = 0;
};

TEST(InputTable, ChoosesByTheBytesThenTheExtensionAndKeepsMpegAudioWithLibmpg123) {
    Renamed oggAsMp3("tone440_stereo_1s.ogg", "ogg_named.mp3");
    Renamed mp3AsChk("tone440_mono_1s.mp3", "0001.chk");
    Renamed mp3AsOgg("tone440_mono_1s.mp3", "mp3_named.ogg");
    auto song = std::make_shared<MidiSong>();
    SoundSource reader;
    reader.path = "in a zip.mp3";
    reader.reader = MemoryByteSource(std::make_shared<std::string>(Slurp(Fixture("tone440_mono_1s.mp3"))));
    SoundSource midi;
    midi.midi = song;
    SoundSource asked = FileSource(Fixture("tone440_mono_1s.mp3"));
    asked.driver = "ffmpeg";
    struct Case {
        const char* what;
        SoundSource source;
        const char* driver;
    } cases[] = {
        {"an MP3", FileSource(Fixture("tone440_mono_1s.mp3")), "mpg123"},
        {"text named .mp3 (libmpg123 refuses it as before)", FileSource(Fixture("text_named.mp3")), "mpg123"},
        {"a package's split MP3", FileSource(mp3AsChk.Path()), "mpg123"},
        {"no extension, not there", FileSource("/no/such/song"), "mpg123"},
        {"Ogg named .mp3", FileSource(oggAsMp3.Path()), "ffmpeg"},
        {"MP3 named .ogg", FileSource(mp3AsOgg.Path()), "ffmpeg"},
        {"Ogg", FileSource(Fixture("tone440_stereo_1s.ogg")), "ffmpeg"},
        {"MP4 video", FileSource(Fixture("video_tone_2s.mp4")), "ffmpeg"},
        {"Matroska video", FileSource(Fixture("video_late_sound.mkv")), "ffmpeg"},
        {"WAV", FileSource(Fixture("count_mono_8k_4s.wav")), "ffmpeg"},
        {"FLAC", FileSource(Fixture("count_mono_8k_4s.flac")), "ffmpeg"},
        {"a missing video", FileSource("/no/such/SONG.MKV"), "ffmpeg"},
        {"a reader's MP3", reader, "ffmpeg"},
        {"MP3 with FFmpeg when asked", asked, "ffmpeg"},
        {"MIDI events", midi, "midi"},
    };
    for (const Case& c : cases) {
        const InputDriver* d = ChooseInputDriver(c.source);
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_STREQ(d->name, c.driver) << c.what;
    }
    SoundSource unknown = FileSource(Fixture("tone440_mono_1s.mp3"));
    unknown.driver = "no such driver";
    EXPECT_EQ(ChooseInputDriver(unknown), nullptr);
}

struct SoundCase {
    const char* file;
    long rate;
    int channels;
    double seconds;      // the sound's length on the file's timeline
    double silentUntil;  // where the tone starts
    bool tone;           // a 440 Hz tone, else the counting signal
};

class FfmpegSound : public ::testing::TestWithParam<SoundCase> {};

// Every frame is read once, in order; the length and rate are the file's,
// and a tone plays at its pitch from where the timeline puts it.
TEST_P(FfmpegSound, DecodesTheWholeSoundAtItsRateOnTheFilesTimeline) {
    const SoundCase& c = GetParam();
    auto input = OpenOrFail(FileSource(Fixture(c.file)));
    ASSERT_TRUE(input);
    EXPECT_STREQ(input->Name(), "ffmpeg");
    EXPECT_EQ(input->Rate(), c.rate);
    EXPECT_EQ(input->Channels(), c.channels);
    const auto samples = ReadAll(*input, 1000);
    const double frames = double(samples.size()) / c.channels;
    // Lossy codecs pad their last packet.
    EXPECT_NEAR(frames / c.rate, c.seconds, 0.05);
    EXPECT_NEAR(double(input->Length()) / c.rate, c.seconds, 0.05);
    EXPECT_EQ(input->Read(nullptr, 0), 0);
    if (!c.tone) return;
    // Silent before the tone's place on the timeline, sounding after it.
    const size_t lead = size_t(c.silentUntil * c.rate) * size_t(c.channels);
    int loudBefore = 0;
    for (size_t i = 0; i + 2 * size_t(c.channels) * 100 < lead; ++i) loudBefore += std::abs(samples[i]) > 300;
    EXPECT_EQ(loudBefore, 0);
    // Upward zero crossings of the first channel over the middle of the tone.
    const size_t from = lead + size_t(0.2 * c.rate) * size_t(c.channels);
    const size_t to = size_t((c.seconds - 0.2) * c.rate) * size_t(c.channels);
    int crossings = 0;
    for (size_t i = from + size_t(c.channels); i < to; i += size_t(c.channels))
        crossings += samples[i - size_t(c.channels)] < 0 && samples[i] >= 0;
    const double hz = crossings / (double(to - from) / c.channels / c.rate);
    EXPECT_NEAR(hz, 440.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Files, FfmpegSound,
                         ::testing::Values(SoundCase{"tone440_stereo_1s.ogg", 44100, 2, 1.0, 0, true},
                                           SoundCase{"tone440_mono_48k_1s.m4a", 48000, 1, 1.0, 0, true},
                                           SoundCase{"video_tone_2s.mp4", 44100, 1, 2.0, 0, true},
                                           SoundCase{"video_late_sound.mkv", 44100, 1, 2.0, 0.5, true},
                                           SoundCase{"count_mono_8k_4s.flac", 8000, 1, 4.0, 0, false},
                                           SoundCase{"count_mono_8k_4s.wav", 8000, 1, 4.0, 0, false}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Sample n of the counting signal.
int16_t Count(int64_t n) { return int16_t((n * 7) % 16001 - 8000); }

// Lossless files: after a seek the next frame read is exactly the frame
// asked for, from a file or from a reader's bytes.
TEST(FfmpegInput, SeeksToTheExactFrame) {
    for (const char* file : {"count_mono_8k_4s.wav", "count_mono_8k_4s.flac"}) {
        SoundSource fromReader;
        fromReader.path = file;
        fromReader.reader = MemoryByteSource(std::make_shared<std::string>(Slurp(Fixture(file))));
        for (const SoundSource& source : {FileSource(Fixture(file)), fromReader}) {
            auto input = OpenOrFail(source);
            ASSERT_TRUE(input);
            for (int64_t target : {int64_t(12345), int64_t(0), int64_t(7999), int64_t(31000), int64_t(4567)}) {
                SCOPED_TRACE(std::string(file) + (source.reader ? " (reader) " : " ") + std::to_string(target));
                ASSERT_EQ(input->Seek(target), target);
                int16_t buf[500];
                const long n = input->Read(buf, 500);
                ASSERT_EQ(n, std::min<long>(500, long(32000 - target)));
                for (long i = 0; i < n; ++i) ASSERT_EQ(buf[i], Count(target + i)) << "frame " << target + i;
            }
            // Past the end: the end, where nothing more is read.
            EXPECT_EQ(input->Seek(99999), 32000);
            int16_t buf[16];
            EXPECT_EQ(input->Read(buf, 16), 0);
            // And back to the start.
            ASSERT_EQ(input->Rewind(), 0);
            ASSERT_EQ(input->Read(buf, 16), 16);
            for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], Count(i));
        }
    }
}

// A lossy stream read from memory, or from a reader that only goes forward,
// gives the very samples of the file; a forward-only reader still rewinds.
TEST(FfmpegInput, ReadsAReadersBytesAsTheFile) {
    const auto fromFile = [] {
        auto input = OpenOrFail(FileSource(Fixture("tone440_stereo_1s.ogg")));
        return input ? ReadAll(*input) : std::vector<int16_t>{};
    }();
    ASSERT_FALSE(fromFile.empty());
    const std::string bytes = Slurp(Fixture("tone440_stereo_1s.ogg"));
    std::shared_ptr<ByteSource> readers[] = {MemoryByteSource(std::make_shared<std::string>(bytes)),
                                             std::make_shared<ForwardOnly>(bytes)};
    for (auto& reader : readers) {
        SoundSource s;
        s.path = "song.ogg";
        s.reader = reader;
        auto input = OpenOrFail(s);
        ASSERT_TRUE(input);
        EXPECT_EQ(ReadAll(*input, 777), fromFile);
        ASSERT_EQ(input->Rewind(), 0);
        EXPECT_EQ(ReadAll(*input), fromFile);
    }
}

TEST(FfmpegInput, FailuresSayWhy) {
    const std::string mp4 = Slurp(Fixture("video_tone_2s.mp4"));
    SoundSource cut;
    cut.path = "cut.mp4";
    cut.reader = MemoryByteSource(std::make_shared<std::string>(mp4.substr(0, 600)));
    SoundSource garbage;
    garbage.path = "garbage.mkv";
    garbage.reader = MemoryByteSource(std::make_shared<std::string>(Slurp(Fixture("random_bytes.mp3"))));
    struct Case {
        const char* what;
        SoundSource source;
        int error;
        const char* reasonHas;  // in Reason(); null: no words needed
    } cases[] = {
        {"a video without sound", FileSource(Fixture("video_silent.mp4")), kErrorNoAudioStream, nullptr},
        {"a codec no decoder knows", FileSource(Fixture("unknown_codec.wav")), kErrorUnsupportedCodec, "0x3344"},
        {"a missing video", FileSource(Fixture("no_such_video.mp4")), kErrorFileNotFound, nullptr},
        {"an MP4 cut in its header", cut, kErrorUnknownFormat, "FFmpeg"},
        {"random bytes", garbage, kErrorUnknownFormat, "FFmpeg"},
    };
    for (const Case& c : cases) {
        auto input = Make(c.source);
        ASSERT_TRUE(input) << c.what;
        EXPECT_EQ(input->Open(c.source), c.error) << c.what << ": " << input->Reason();
        if (c.reasonHas) {
            EXPECT_NE(input->Reason().find(c.reasonHas), std::string::npos) << c.what << ": " << input->Reason();
        }
        EXPECT_EQ(input->Rate(), 0) << c.what;
        int16_t buf[8];
        EXPECT_EQ(input->Read(buf, 4), 0) << c.what;
    }
    // A folder named like a video.
    const auto dir = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_folder.mp4");
    std::filesystem::create_directory(dir);
    auto input = Make(FileSource(dir.string()));
    EXPECT_EQ(input->Open(FileSource(dir.string())), kErrorFileUnreadable);
    std::filesystem::remove(dir);
}

}  // namespace
