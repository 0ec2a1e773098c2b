// SDL's capture, the fallback when no PulseAudio server answers (ALSA and
// SDL's other drivers). SDL cannot tell how long its device held a block;
// it is taken as the block itself, which SDL hands on once it is full.
#include <SDL.h>

#include <atomic>
#include <mutex>

#include "audio/AudioCapture.h"
#include "audio/SdlOutput.h"

namespace xaudio {
namespace {

class SdlCapture : public AudioCapture {
public:
    ~SdlCapture() override { Close(); }
    const char* Name() const override { return "sdl"; }
    long Rate() const override { return m_rate; }
    std::string DeviceName() const override {
        const char* driver = SDL_GetCurrentAudioDriver();
        return std::string("sdl:") + (driver ? driver : "none") + (m_device.empty() ? "" : ":" + m_device);
    }
    bool Lost() const override { return m_id != 0 && SDL_GetAudioDeviceStatus(m_id) == SDL_AUDIO_STOPPED; }

    int Open(const std::string& device, long rate, Sink sink) override {
        Close();
        std::lock_guard<std::mutex> sdl(SdlAudioLock());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Failed(kCaptureNoDevice, SDL_GetError());
        m_ownsSubsystem = true;
        // SDL's dummy and disk drivers capture nothing a singer made.
        const char* driver = SDL_GetCurrentAudioDriver();
        if (!driver || std::string(driver) == "dummy" || SDL_GetNumAudioDevices(1) <= 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_ownsSubsystem = false;
            return Failed(kCaptureNoDevice, "no capture device");
        }
        m_sink = std::move(sink);
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = int(rate);
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 256;  // 5.3 ms at 48 kHz
        want.callback = &SdlCapture::Callback;
        want.userdata = this;
        SDL_AudioSpec have;
        m_id = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
        if (m_id == 0) {
            const std::string why = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_ownsSubsystem = false;
            m_sink = nullptr;
            return Failed(kCaptureNoDevice, why);
        }
        m_rate = rate;
        m_device = device;
        SDL_PauseAudioDevice(m_id, 0);
        return kCaptureOk;
    }

    void Close() override {
        std::lock_guard<std::mutex> sdl(SdlAudioLock());
        if (m_id != 0) SDL_CloseAudioDevice(m_id);  // waits for a callback under way
        m_id = 0;
        if (m_ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_ownsSubsystem = false;
        m_sink = nullptr;
    }

private:
    static void Callback(void* self, Uint8* stream, int len) {
        auto in = static_cast<SdlCapture*>(self);
        const long frames = long(size_t(len) / sizeof(int16_t));
        if (in->m_rate <= 0 || !in->m_sink) return;
        const auto at = Clock::now() - std::chrono::microseconds(int64_t(frames) * 1000000 / in->m_rate);
        in->m_sink(reinterpret_cast<const int16_t*>(stream), frames, at);
    }

    SDL_AudioDeviceID m_id = 0;
    bool m_ownsSubsystem = false;
    std::string m_device;
    long m_rate = 0;
    Sink m_sink;
};

}  // namespace

std::unique_ptr<AudioCapture> CreateSdlCapture() { return std::make_unique<SdlCapture>(); }

}  // namespace xaudio
