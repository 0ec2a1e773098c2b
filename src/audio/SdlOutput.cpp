#include "audio/SdlOutput.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/xaudio.h"

namespace xaudio {
namespace {

std::atomic<const char*> g_fallbackDriver{"dummy"};

// One chunk is the largest power of two of frames within 50 ms (46 ms at
// 44.1 kHz): short enough for pause and volume to answer at once. SDL runs
// devices in powers of two; any other size puts a re-buffering stream
// between the callback and the device, which hides how much SDL holds.
long ChunkFrames(long rate) {
    long frames = 64;
    while (frames * 2 <= rate / 20) frames *= 2;
    return frames;
}
// The ring holds half a second: the engine's thread refills it every 10 ms.
constexpr long kRingDivisor = 2;

}  // namespace

// SDL's start-up, shut-down and device opening are not safe to run from
// several engine threads at once, nor beside the microphone's.
std::mutex& SdlAudioLock() {
    static std::mutex lock;
    return lock;
}

void SdlOutput::SetFallbackDriver(const char* driver) { g_fallbackDriver = driver; }

std::string SdlOutput::DeviceName() const {
    const char* driver = SDL_GetCurrentAudioDriver();
    return std::string("sdl:") + (driver ? driver : "none") + (m_deviceName.empty() ? "" : ":" + m_deviceName);
}

int SdlOutput::TryOpen(const char* device, long rate, int channels) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = Uint16(ChunkFrames(rate));
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the device needs, so the
    // callback always works in the input's own format.
    m_device = SDL_OpenAudioDevice(device, 0, &want, &have, 0);
    if (m_device == 0) return kErrorNoOutput;
    std::lock_guard<std::mutex> lock(m_lock);
    m_delayFrames = DeviceDelayFrames(SDL_GetCurrentAudioDriver(), have.samples);
    return kSuccess;
}

int SdlOutput::Open(const std::string& device, long rate, int channels) {
    if (m_device != 0 && device == m_deviceName && rate == m_rate && channels == m_channels) {
        SetPaused(true);
        Flush();
        return kSuccess;
    }
    Close();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ring.assign(size_t(std::max(1L, rate / kRingDivisor)) * size_t(channels), 0);
        m_head = m_count = 0;
        m_written = m_handed = 0;
        m_latest = -1;
    }
    m_rate = rate;
    m_channels = channels;
    m_deviceName = device;

    std::lock_guard<std::mutex> sdl(SdlAudioLock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        m_ownsSubsystem = true;
        if (!device.empty() && TryOpen(device.c_str(), rate, channels) == kSuccess) return kSuccess;
        if (TryOpen(nullptr, rate, channels) == kSuccess) return kSuccess;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_ownsSubsystem = false;
    }
    // No usable device (no sound hardware, no server): carry on silently
    // through the fallback driver, unless other users hold SDL's audio, whose
    // driver must not be pulled from under them.
    const char* fallback = g_fallbackDriver.load();
    if (fallback && SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_AudioInit(fallback) == 0) {
        m_ownsFallback = true;
        if (TryOpen(nullptr, rate, channels) == kSuccess) return kSuccess;
        SDL_AudioQuit();
        m_ownsFallback = false;
    }
    m_rate = 0;
    m_channels = 0;
    return kErrorNoOutput;
}

void SdlOutput::Close() {
    {
        std::lock_guard<std::mutex> sdl(SdlAudioLock());
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        m_device = 0;
        if (m_ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (m_ownsFallback) SDL_AudioQuit();
        m_ownsSubsystem = m_ownsFallback = false;
    }
    m_rate = 0;
    m_channels = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_head = m_count = 0;
    m_written = m_handed = 0;
    m_latest = -1;
}

void SdlOutput::SetPaused(bool paused) {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

long SdlOutput::FreeFrames() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_channels == 0) return 0;
    return long((m_ring.size() - m_count) / size_t(m_channels));
}

void SdlOutput::Write(const int16_t* samples, long frames) {
    std::lock_guard<std::mutex> lock(m_lock);
    size_t n = std::min(size_t(frames) * size_t(m_channels), m_ring.size() - m_count);
    size_t tail = (m_head + m_count) % m_ring.size();
    size_t first = std::min(n, m_ring.size() - tail);
    std::memcpy(&m_ring[tail], samples, first * sizeof(int16_t));
    std::memcpy(&m_ring[0], samples + first, (n - first) * sizeof(int16_t));
    m_count += n;
    m_written += int64_t(n / size_t(m_channels));
}

void SdlOutput::Flush() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_head = m_count = 0;
    m_written = m_handed = 0;
    m_latest = -1;
}

long SdlOutput::DeviceDelayFrames(const char* driver, long samples) {
    const std::string name = driver ? driver : "";
    // The file and the null device take each chunk as it is handed.
    if (name == "disk" || name == "dummy") return 0;
    // SDL asks PulseAudio (and PipeWire through it) for one chunk of
    // latency in all; the server keeps about half of it in its sink (the
    // chunk itself, in the stream, is what the model plays out).
    if (name == "pulseaudio" || name == "pipewire") return samples / 2;
    // ALSA and the rest run two chunks: one playing while the next is
    // handed.
    return samples;
}

int64_t SdlOutput::HeardLocked(std::chrono::steady_clock::time_point now) const {
    if (m_latest < 0 || m_rate == 0) return 0;
    // The sound heard now was handed the device's delay ago.
    const auto then = now - std::chrono::microseconds(int64_t(m_delayFrames) * 1000000 / m_rate);
    const Handed* at = nullptr;
    for (int k = 0; k < kHistory; ++k) {
        const Handed& h = m_history[(m_latest - k + kHistory) % kHistory];
        if (h.at == std::chrono::steady_clock::time_point{}) break;
        at = &h;
        if (h.at <= then) break;
    }
    if (!at || at->at > then) return at ? at->before : 0;
    const int64_t elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(then - at->at).count();
    return at->before + std::min<int64_t>(at->frames, elapsedUs * m_rate / 1000000);
}

int64_t SdlOutput::HeardFrames() {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    return HeardLocked(now);
}

bool SdlOutput::Drained() {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count == 0 && HeardLocked(now) >= m_written;
}

void SdlOutput::SetGain(float gain, bool immediate) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_targetGain = gain;
    if (immediate) m_gain = gain;
}

void SdlOutput::Callback(void* self, Uint8* stream, int len) {
    auto out = static_cast<SdlOutput*>(self);
    auto samples = reinterpret_cast<int16_t*>(stream);
    std::lock_guard<std::mutex> lock(out->m_lock);
    if (out->m_channels == 0) {
        std::memset(stream, 0, size_t(len));
        return;
    }
    out->Fill(samples, long(size_t(len) / sizeof(int16_t) / size_t(out->m_channels)));
}

// Runs on SDL's audio thread with m_lock held.
void SdlOutput::Fill(int16_t* out, long frames) {
    const size_t channels = size_t(m_channels);
    size_t want = size_t(frames) * channels;
    size_t n = std::min(want, m_count);
    const float from = m_gain, to = m_targetGain;
    for (size_t i = 0; i < n; ++i) {
        // Glide from the old gain to the new one across the chunk.
        float g = (from == to) ? to : from + (to - from) * float(i / channels) / float(frames);
        float v = float(m_ring[m_head]) * g;
        out[i] = int16_t(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
        if (++m_head == m_ring.size()) m_head = 0;
    }
    m_count -= n;
    m_gain = to;
    // An underrun plays silence and does not move the position.
    std::memset(out + n, 0, (want - n) * sizeof(int16_t));
    // The previous chunk is over: the device asks for the next one.
    if (m_latest < 0) {
        for (Handed& h : m_history) h = Handed{};
        m_latest = 0;
    } else {
        m_latest = (m_latest + 1) % kHistory;
    }
    Handed& h = m_history[m_latest];
    h.at = std::chrono::steady_clock::now();
    h.before = m_handed;
    h.frames = long(n / channels);
    m_handed += h.frames;
}

}  // namespace xaudio
