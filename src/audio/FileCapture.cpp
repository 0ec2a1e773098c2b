#include "audio/FileCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace xaudio {
namespace {

std::mutex g_lock;
bool g_manual = false;       // guarded by g_lock
// Set only by a manual Open and cleared by that input's Close, so Pump and SetStart reach only a
// live input.
FileCapture* g_open = nullptr;  // the manual input open now; guarded by g_lock
AudioCapture::Clock::time_point g_start{};  // guarded by g_lock

uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// One sample of the data chunk as a value in -1 .. 1.
double Sample(const unsigned char* p, int format, int bits) {
    // Format 3 is the float format: its four bytes are copied as one float, and an infinite or NaN
    // sample reads as silence instead of spoiling the mix.
    if (format == 3) {
        float f;
        std::memcpy(&f, p, 4);
        return std::isfinite(f) ? double(f) : 0.0;
    }
    switch (bits) {
    // 8-bit data is unsigned with 128 as its middle, so 0 reads as -1.0 and 255 as about 0.99.
    case 8: return (int(p[0]) - 128) / 128.0;
    case 16: return int16_t(Le16(p)) / 32768.0;
    // The three bytes go into the top of a 32-bit integer so that the sign lands in bit 31;
    // dividing by 2^31 then gives the same scale as 32-bit data.
    case 24: return double(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24)) / 2147483648.0;
    default: return double(int32_t(Le32(p))) / 2147483648.0;
    }
}

}  // namespace

bool ReadWav(const std::string& path, std::vector<int16_t>* mono, long* rate, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(std::strerror(errno));
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file");
    int format = 0, channels = 0, bits = 0;
    long frameRate = 0;
    const unsigned char* data = nullptr;
    size_t dataBytes = 0;
    // Walks the chunks after the 12-byte RIFF header; unknown chunks are skipped, and a later fmt
    // or data chunk overrides an earlier one.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const unsigned char* chunk = bytes.data() + at;
        const size_t size = Le32(chunk + 4);
        const size_t body = std::min(size, bytes.size() - at - 8);  // a cut file keeps what it has
        if (std::memcmp(chunk, "fmt ", 4) == 0 && body >= 16) {
            format = Le16(chunk + 8);
            channels = Le16(chunk + 10);
            frameRate = long(Le32(chunk + 12));
            bits = Le16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format.
            if (format == 0xFFFE && body >= 26) format = Le16(chunk + 32);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataBytes = body;
        }
        // Chunks are padded to an even length, so a 17-byte chunk moves at by 8 + 17 + 1 = 26; the
        // declared size is used, not body, so a cut chunk ends the walk.
        at += 8 + size + (size & 1);
    }
    if (!data || channels <= 0) return fail("a WAV file without its format or data");
    const bool known = (format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) || (format == 3 && bits == 32);
    if (!known || frameRate <= 0 || frameRate > 384000) return fail("a WAV format other than PCM or 32-bit float");
    const size_t step = size_t(bits / 8);
    // Bytes short of a whole frame are dropped: 1000 data bytes of 16-bit stereo give 1000 / 4 =
    // 250 frames.
    const size_t frames = dataBytes / (step * size_t(channels));
    mono->assign(frames, 0);
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        // Channels are averaged, then scaled and clamped: stereo samples 0.5 and -0.25 give 0.125
        // x 32768 = 4096.
        for (int c = 0; c < channels; ++c) sum += Sample(data + (i * size_t(channels) + size_t(c)) * step, format, bits);
        (*mono)[i] = int16_t(std::lround(std::clamp(sum / channels * 32768.0, -32768.0, 32767.0)));
    }
    *rate = frameRate;
    return true;
}

FileCapture::~FileCapture() { Close(); }

void FileCapture::SetManual(bool manual) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_manual = manual;
}

void FileCapture::SetStart(Clock::time_point start) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_start = start;
    // Rebases the open manual input so that the frame Pump hands next is stamped exactly start:
    // with m_next = 48000 at 48000 Hz, m_start becomes start minus one second.
    if (g_open) g_open->m_start = start - std::chrono::microseconds(g_open->m_next * 1000000 / g_open->m_rate);
}

int FileCapture::Open(const std::string&, long, Sink sink) {
    // Stops and joins any thread of an earlier open before its members are replaced.
    Close();
    std::string path;
    if (const char* env = std::getenv("SOBREL_MIC_FILE")) path = env;
    bool manual;
    Clock::time_point start;
    {
        // The settings are read once under the lock; a SetManual after this point affects only
        // later opens.
        std::lock_guard<std::mutex> guard(g_lock);
        manual = g_manual;
        start = g_start;
    }
    if (path.empty()) return Failed(kCaptureNoDevice, "no microphone file (SOBREL_MIC_FILE) is named");
    std::string error;
    if (!ReadWav(path, &m_samples, &m_rate, &error)) return Failed(kCaptureNoDevice, error);
    m_path = path;
    m_sink = std::move(sink);
    m_next = 0;
    m_manual = manual;
    m_stop = false;
    if (manual) {
        m_start = start;
        std::lock_guard<std::mutex> guard(g_lock);
        g_open = this;
        return kCaptureOk;
    }
    m_start = Clock::now();
    try {
        // The thread starts only after every member is set, since Run reads them without a lock.
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return Failed(kCaptureFailed, "no thread for the microphone file");
    }
    return kCaptureOk;
}

void FileCapture::Close() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_open == this) g_open = nullptr;
    }
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    m_sink = nullptr;
}

long FileCapture::Pump(long frames) {
    // g_lock stays held through Deliver and the sink call, so Close cannot clear g_open while
    // frames are being handed.
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_open || frames <= 0) return 0;
    g_open->Deliver(frames);
    return frames;
}

void FileCapture::Deliver(long frames) {
    static thread_local std::vector<int16_t> block;
    block.assign(size_t(frames), 0);
    const int64_t have = int64_t(m_samples.size());
    // Frames past the end of the samples stay zero, so the input keeps delivering silence after
    // the file ends.
    if (m_next < have) {
        const long n = long(std::min<int64_t>(frames, have - m_next));
        std::copy_n(m_samples.begin() + m_next, n, block.begin());
    }
    const Clock::time_point at = m_start + std::chrono::microseconds(m_next * 1000000 / m_rate);
    m_next += frames;
    if (m_sink) m_sink(block.data(), frames, at);
}

// Real time: each block is handed once the microphone would have heard all
// of it.
void FileCapture::Run() {
    const long block = std::max(1L, m_rate / kBlockDivisor);
    while (!m_stop) {
        // Sleeps until the block's last frame is due: at 48000 Hz a block is 240 frames, so the
        // first block waits until m_start + 5 ms.
        const auto due = m_start + std::chrono::microseconds((m_next + block) * 1000000 / m_rate);
        std::this_thread::sleep_until(due);
        if (m_stop) break;
        Deliver(block);
    }
}

}  // namespace xaudio
