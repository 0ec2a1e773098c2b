// The engine player: a thread that carries out commands in order, decodes
// ahead into the sound output and reports through posted notifications.
#include "audio/xaudio.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/KeyTempo.h"
#include "audio/ReportPace.h"
#include "audio/SoundInput.h"

namespace xaudio {
namespace {

// The posting function every player shares. Post reads it again for each notification, so a
// SetPostFunction call from any thread takes effect at the next post. While it is null,
// notifications are dropped.
std::atomic<PostFunction> g_post{nullptr};

// Frames decoded per read.
constexpr long kReadFrames = 4096;
// Commands that only the engine's own thread sends to itself.
constexpr int kInternalPriority = -1;

// One command as control_message_send copied it. Which of a, b, c, value and text matter depends
// on code. Strings and the source are copied at send time, so the sender's buffers need not
// outlive the call.
struct QueuedCommand {
    int code = 0;
    int a = 0, b = 0, c = 0;
    intptr_t value = 0;
    std::string text;
    SoundSource source;  // kCommandOpenSource
};

// The input while none is open: no frames, no rate.
class NoInput : public SoundInput {
public:
    const char* Name() const override { return "none"; }
    // Opening always fails, so the player only stands on this input while nothing is open. Its
    // rate of 0 makes PostSeeked report 0 ms.
    int Open(const SoundSource&) override { return kErrorNoInput; }
    void Close() override {}
    long Rate() const override { return 0; }
    int Channels() const override { return 0; }
    long Read(int16_t*, long) override { return 0; }
    int Rewind() override { return kErrorNoInput; }
    int64_t Seek(int64_t) override { return kErrorNoInput; }
    int64_t Length() override { return 0; }
};

}  // namespace

// The atomic exchange hands back the function it replaced, even when another thread is posting at
// that moment.
PostFunction SetPostFunction(PostFunction post) { return g_post.exchange(post); }

// Out-of-range volumes are clamped instead of rejected: -3 gives silence and 140 gives the decoded
// level.
double VolumeGain(int volume) {
    if (volume <= 0) return 0.0;
    if (volume >= 100) return 1.0;
    // The cube of the control's fraction, as desktop mixers map a 0-100
    // control: half way is about -18 dB and every step of 10 stays audible,
    // where equal steps in decibels leave the lower half nearly silent.
    const double f = volume / 100.0;
    // Worked values: 50 gives 0.125, about -18 dB; 10 gives 0.001, -60 dB; 90 gives 0.729.
    return f * f * f;
}

}  // namespace xaudio

using namespace xaudio;

// One engine player. Fields up to failureReason are shared with the calling threads under lock.
// The rest are touched only by the thread running Run.
struct XA_Player {
    HWND window = nullptr;
    std::thread thread;

    std::mutex lock;  // guards queue and quit
    // Signalled by Send and player_delete. Run sleeps on it between commands and report ticks.
    std::condition_variable wake;
    std::deque<QueuedCommand> queue;
    bool quit = false;

    std::string failureReason;  // of the latest failed open; guarded by lock

    // Everything below belongs to the player's thread.
    // One input per row of the table, made at its first song and kept, so
    // that what a driver loads once (a soundfont) serves the next songs.
    std::vector<std::unique_ptr<SoundInput>> inputs;
    // Stands in whenever nothing is open, so input is never null and every call on it is harmless.
    NoInput noInput;
    SoundInput* input = &noInput;  // the open one
    KeyTempoStage stage;  // between input and output; keeps song time
    SoundOutput output;
    State state = kStateNoInput;
    // Set once the stage returns no frames. Decode then reads nothing more until Rewind, Seek or
    // OpenInput clears it.
    bool inputEnded = false;
    std::string device;  // SDL device name; empty for the default
    int volume = 100;
    int64_t lastPosted = -1;  // position last reported, in hundredths
    int64_t lastSongFrame = 0;  // the song frame heard at that look
    // Interleaved samples for one read of kReadFrames frames. It only grows, so a mono song after
    // a stereo one reuses the larger buffer.
    std::vector<int16_t> scratch;

    // The command is queued under the lock and the thread is woken after the lock is released.
    // Commands therefore run in the order their Send calls took the lock.
    void Send(QueuedCommand cmd) {
        {
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back(std::move(cmd));
        }
        wake.notify_one();
    }

    // Packs up to sizeof(WPARAM) + sizeof(LPARAM) payload bytes, little-endian: the first ones go
    // into wParam and the rest into lParam. Longer payloads are cut and shorter ones zero-filled.
    // With an 8-byte WPARAM, a 4-byte payload lands entirely in wParam and lParam is 0.
    void Post(int code, const uint8_t* payload, size_t size) {
        PostFunction post = g_post.load();
        if (!post || !window) return;
        uint8_t bytes[sizeof(WPARAM) + sizeof(LPARAM)] = {};
        if (payload) std::memcpy(bytes, payload, std::min(size, sizeof(bytes)));
        WPARAM w = 0;
        LPARAM l = 0;
        for (size_t i = 0; i < sizeof(WPARAM); ++i) w |= WPARAM(bytes[i]) << (8 * i);
        uintptr_t lu = 0;
        for (size_t i = 0; i < sizeof(LPARAM); ++i) lu |= uintptr_t(bytes[sizeof(WPARAM) + i]) << (8 * i);
        l = LPARAM(lu);
        post(window, kNotifyMessageBase + UINT(code), w, l);
    }

    void PostFailed(int command, int error) {
        // Byte 1 stays zero. The error travels as a little-endian int16: kErrorNoInput (-7)
        // becomes 0xFFF9, giving bytes 0xF9 and 0xFF.
        uint8_t p[4] = {uint8_t(command), 0, uint8_t(uint16_t(int16_t(error))), uint8_t(uint16_t(int16_t(error)) >> 8)};
        Post(kNotifyCommandFailed, p, sizeof(p));
    }

    // Only a real change is posted, so repeated SetState calls with the same state stay silent.
    void SetState(State s) {
        if (s == state) return;
        state = s;
        uint8_t p[1] = {uint8_t(s)};
        Post(kNotifyState, p, 1);
    }

    // The stage maps the frames heard into the song's own time, so key and tempo do not skew the
    // clock. lastSongFrame is recorded before the early return because Run schedules its next look
    // from it. Example: 372512 hundredths gives 3725 seconds, posted as 1 h, 2 min, 5 s and 12;
    // hours are capped at 255.
    void PostPosition(bool always) {
        int64_t frames = stage.SongFrameAt(output.HeardFrames());
        long rate = input->Rate();
        lastSongFrame = frames;
        int64_t hundredths = HundredthReached(frames, rate);
        if (!always && hundredths == lastPosted) return;
        lastPosted = hundredths;
        int64_t seconds = hundredths / 100;
        uint8_t p[4] = {uint8_t(std::min<int64_t>(255, seconds / 3600)), uint8_t(seconds / 60 % 60),
                        uint8_t(seconds % 60), uint8_t(hundredths % 100)};
        Post(kNotifyPosition, p, sizeof(p));
    }

    // Keeps the output's ring full.
    void Decode() {
        if (inputEnded) return;
        const int channels = input->Channels();
        // Sized for the current input's channel count, which may have grown since the last song.
        if (scratch.size() < size_t(kReadFrames) * size_t(channels)) scratch.resize(size_t(kReadFrames) * size_t(channels));
        for (;;) {
            // Bounded both by the ring's free space and by the scratch buffer's size.
            long room = std::min(output.FreeFrames(), kReadFrames);
            if (room <= 0) return;
            long got = stage.Read(scratch.data(), room);
            // A failed read is treated like the end of the input: the ring plays out and Tick ends
            // the song.
            if (got <= 0) {
                inputEnded = true;
                return;
            }
            output.Write(scratch.data(), got);
            // Filled to the brim: asking again would cost the driver a look
            // at its device for nothing.
            if (got == room && room < kReadFrames) return;
        }
    }

    // Back to the beginning of the input, output silent and empty.
    void Rewind() {
        // Pausing and flushing come first so the device cannot play frames from the old place.
        // Resetting lastPosted to -1 makes the next PostPosition report even an unchanged
        // hundredth.
        output.SetPaused(true);
        output.Flush();
        input->Rewind();
        stage.Restart(0);
        inputEnded = false;
        lastPosted = -1;
    }

    void PostSeeked() {
        const long rate = input->Rate();
        // The position reported is the one now heard. Example: song frame 66150 at 44100 Hz gives
        // 1500 ms. With NoInput's rate of 0, it reports 0.
        const int64_t ms = rate > 0 ? stage.SongFrameAt(output.HeardFrames()) * 1000 / rate : 0;
        const uint32_t v = uint32_t(std::max<int64_t>(0, ms));
        uint8_t p[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Post(kNotifySeeked, p, sizeof(p));
    }

    // The output is emptied and refilled from the new place; a paused or
    // stopped player stays so, standing there.
    void Seek(int ms) {
        // Even this failed seek answers with kNotifySeeked, so each kCommandSeek gets exactly one.
        if (state == kStateNoInput) {
            PostFailed(kCommandSeek, kErrorNoInput);
            PostSeeked();
            return;
        }
        const bool sounding = state == kStatePlaying;
        output.SetPaused(true);
        output.Flush();
        // A negative ms is treated as 0. The 64-bit product keeps long songs from overflowing:
        // 2500 ms at 44100 Hz is frame 110250.
        const int64_t at = input->Seek(int64_t(std::max(ms, 0)) * input->Rate() / 1000);
        if (at < 0) {
            // The decoder lost its place: start over rather than play from nowhere.
            input->Rewind();
            stage.Restart(0);
            PostFailed(kCommandSeek, kErrorDecoder);
        } else {
            stage.Restart(at);
        }
        inputEnded = false;
        lastPosted = -1;
        // An ended song moves to stopped, so a later Play starts from here instead of rewinding to
        // the beginning.
        if (state == kStateEnded) SetState(kStateStopped);
        // Only a playing player refills at once and sounds again. A paused one stays paused with
        // an empty ring.
        if (sounding) {
            Decode();
            output.SetPaused(false);
        }
        PostSeeked();
        if (sounding) PostPosition(true);
    }

    // The other value passed is the current one, so only the asked-for setting changes. A pair the
    // stage refuses is reported against the command that asked.
    void SetKeyTempo(int command, int key, int tempo) {
        if (!stage.Set(key, tempo)) PostFailed(command, kErrorInvalidArgument);
    }

    void Play() {
        switch (state) {
        case kStateNoInput: PostFailed(kCommandPlay, kErrorNoInput); return;
        case kStatePlaying: return;
        case kStatePaused:
            output.SetPaused(false);
            SetState(kStatePlaying);
            return;
        case kStateEnded: Rewind(); break;
        case kStateStopped: break;
        }
        // The output is opened for each start from stopped or ended, with the open input's rate
        // and channel count. A failure leaves the state as it was.
        if (int err = output.Open(device, input->Rate(), input->Channels())) {
            PostFailed(kCommandPlay, err);
            return;
        }
        output.SetGain(float(VolumeGain(volume)), true);
        lastPosted = -1;
        Decode();  // a full ring before the device starts pulling
        output.SetPaused(false);
        SetState(kStatePlaying);
        PostPosition(true);
    }

    // Pausing while already paused is silent; from any other state that is not playing, it reports
    // a wrong state.
    void Pause() {
        if (state == kStatePlaying) {
            output.SetPaused(true);
            SetState(kStatePaused);
        } else if (state != kStatePaused) {
            PostFailed(kCommandPause, kErrorWrongState);
        }
    }

    // From no input or stopped, it does nothing and reports nothing.
    void Stop() {
        if (state == kStatePlaying || state == kStatePaused || state == kStateEnded) {
            Rewind();
            SetState(kStateStopped);
        }
    }

    // The driver is chosen from the input table by the source; the input
    // of the song before is closed first, whatever the new one does.
    void OpenInput(int command, const SoundSource& source) {
        // Only a player with an input has frames to silence. noInput's Close does nothing.
        if (state != kStateNoInput) {
            output.SetPaused(true);
            output.Flush();
        }
        input->Close();
        input = &noInput;
        std::string reason;
        int err = kSuccess;
        size_t count = 0;
        const InputDriver* table = InputDrivers(&count);
        const InputDriver* driver = ChooseInputDriver(source);
        if (!driver) {
            err = kErrorInvalidArgument;
            reason = "no input driver is named " + source.driver;
        } else {
            if (inputs.size() < count) inputs.resize(count);
            // The driver's offset in the table picks its slot. An input is created even if its
            // Open then fails, and it stays for the next song that chooses this driver.
            std::unique_ptr<SoundInput>& slot = inputs[size_t(driver - table)];
            if (!slot) slot = driver->create();
            err = slot->Open(source);
            if (err == kSuccess)
                input = slot.get();
            else
                reason = slot->Reason();
        }
        // On failure the stage is attached to noInput, so nothing reads from the failed input.
        stage.Attach(input);
        inputEnded = false;
        lastPosted = -1;
        // failureReason is written under the lock because xaudio_input_failure_reason reads it
        // from other threads. A successful open leaves the previous reason in place.
        if (err) {
            {
                std::lock_guard<std::mutex> guard(lock);
                failureReason = reason;
            }
            PostFailed(command, err);
            SetState(kStateNoInput);
            return;
        }
        SetState(kStateStopped);
    }

    void Execute(const QueuedCommand& cmd) {
        switch (cmd.code) {
        case kCommandPlay: Play(); break;
        case kCommandPause: Pause(); break;
        case kCommandStop: Stop(); break;
        case kCommandOpenInput: {
            // A path-only source; every other field keeps its default.
            SoundSource source;
            source.path = cmd.text;
            OpenInput(kCommandOpenInput, source);
            break;
        }
        case kCommandOpenSource: OpenInput(kCommandOpenSource, cmd.source); break;
        // Posted in command order from this thread, so every notification after the mark comes
        // from later commands.
        case kCommandMark: {
            const uint32_t tag = uint32_t(cmd.a);
            uint8_t p[4] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
            Post(kNotifyMark, p, sizeof(p));
            break;
        }
        case kCommandSeek: Seek(cmd.a); break;
        case kCommandSetKey: SetKeyTempo(kCommandSetKey, cmd.a, stage.Tempo()); break;
        case kCommandSetTempo: SetKeyTempo(kCommandSetTempo, stage.Key(), cmd.a); break;
        // Accepted and ignored, so senders of these codes get no failure.
        case kCommand6:
        case kCommandRegisterOutput:
        case kCommandSetNamedValue:
        case kCommand42: break;
        case kCommandSelectOutput:
            // The legacy default name maps to the empty name, which means SDL's default device.
            // The current output is only closed when no song is under way, so a playing song keeps
            // its device.
            device = (cmd.text == "/dev/dsound/0") ? std::string() : cmd.text;
            // Takes effect at the next Play that opens the output.
            if (state != kStatePlaying && state != kStatePaused) output.Close();
            break;
        case kCommandSetVolume:
            // 255 in the second argument means the volume stays unchanged. The first and third
            // arguments are never used.
            if (cmd.b == 255) break;
            if (cmd.b < 0 || cmd.b > 100) {
                PostFailed(kCommandSetVolume, kErrorInvalidArgument);
                break;
            }
            volume = cmd.b;
            output.SetGain(float(VolumeGain(volume)));
            break;
        case kInternalPriority: {
            // Lowering always works; raising needs the right to, and
            // without it the thread keeps its place.
            int nice = cmd.a >= 2 ? -5 : cmd.a <= 0 ? 5 : 0;
            // Runs on the player's own thread, so gettid names that thread and only its priority
            // changes.
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
            break;
        }
        // Also reached by code 0, which control_message_send substitutes for the internal code.
        default: PostFailed(cmd.code, kErrorUnknownCommand); break;
        }
    }

    // Decoding comes before the end check, and the song only ends once the input is exhausted and
    // the output drained. That way the last frames are heard and the final position is posted
    // before kStateEnded.
    void Tick() {
        if (state == kStatePlaying) {
            Decode();
            if (inputEnded && output.Drained()) {
                output.SetPaused(true);
                PostPosition(false);
                SetState(kStateEnded);
                return;
            }
            PostPosition(false);
            // Told once per song, after the device has stayed away a while:
            // a sound server that restarts comes back before then.
            if (output.TakeLostReport()) PostFailed(kCommandPlay, kErrorOutputLost);
        } else if (state == kStatePaused) {
            // The last chunk handed to SDL still plays out after Pause.
            PostPosition(false);
        }
    }

    // While a song is under way the wait has a deadline for the next report; otherwise it waits
    // only for commands. The queue is swapped out so Execute runs without the lock and senders are
    // never blocked by a command. On quit, commands still queued are dropped.
    void Run() {
        Post(kNotifyReady, nullptr, 0);
        auto next = std::chrono::steady_clock::now();
        std::deque<QueuedCommand> work;
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(lock);
                auto ready = [&] { return quit || !queue.empty(); };
                if (state == kStatePlaying || state == kStatePaused)
                    wake.wait_until(guard, next, ready);
                else
                    wake.wait(guard, ready);
                if (quit) break;
                work.swap(queue);
            }
            for (const QueuedCommand& cmd : work) Execute(cmd);
            work.clear();
            auto now = std::chrono::steady_clock::now();
            // When no song is under way, Tick does nothing, but next is still reset so a later
            // Play starts a fresh schedule.
            if (now >= next || (state != kStatePlaying && state != kStatePaused)) {
                Tick();
                next = now + (state == kStatePlaying ? UntilNextHundredth(lastPosted, lastSongFrame, input->Rate(), stage.Tempo())
                                                       : kReportLongest);
            }
        }
        // Output and input are released on this thread, which owned them.
        output.Close();
        input->Close();
    }
};

// The level argument is ignored; every level gets the same version.
unsigned long xaudio_get_api_version(unsigned int) { return kApiVersion; }

// The window handle is read once, here. The thread is started last, and if it cannot be started
// the player is freed and null returned. kNotifyReady is the first post Run makes.
int player_new(XA_Player** player, HWND* window) {
    if (!player) return kErrorInvalidArgument;
    *player = nullptr;
    auto p = new (std::nothrow) XA_Player;
    if (!p) return kErrorOutOfMemory;
    p->window = window ? *window : nullptr;
    try {
        p->thread = std::thread([p] { p->Run(); });
    } catch (...) {
        delete p;
        return kErrorOutOfMemory;
    }
    *player = p;
    return kSuccess;
}

// Setting quit under the lock makes Run see it on its next check. The join waits only for the
// command being executed; queued ones are discarded and nothing is posted after.
int player_delete(XA_Player* player) {
    if (!player) return kErrorInvalidPlayer;
    {
        std::lock_guard<std::mutex> guard(player->lock);
        player->quit = true;
    }
    player->wake.notify_one();
    player->thread.join();
    delete player;
    return kSuccess;
}

// Routed through the queue so that setpriority runs on the player's thread, not the caller's.
int player_set_priority(XA_Player* player, int priority) {
    if (!player) return kErrorInvalidPlayer;
    QueuedCommand cmd;
    cmd.code = kInternalPriority;
    cmd.a = priority;
    player->Send(std::move(cmd));
    return kSuccess;
}

// Arguments are read according to the code; unknown codes read none and fail later as unknown
// commands. Strings are copied now, and a null string becomes empty.
int control_message_send(XA_Player* player, int command, ...) {
    if (!player) return kErrorInvalidPlayer;
    QueuedCommand cmd;
    cmd.code = command;
    va_list args;
    va_start(args, command);
    switch (command) {
    case kCommand6:
        cmd.a = va_arg(args, int);
        cmd.b = va_arg(args, int);
        break;
    case kCommandOpenInput:
    case kCommandRegisterOutput:
    case kCommandSelectOutput: {
        const char* s = va_arg(args, const char*);
        cmd.text = s ? s : "";
        break;
    }
    case kCommandSetNamedValue: {
        const char* s = va_arg(args, const char*);
        cmd.text = s ? s : "";
        cmd.value = va_arg(args, intptr_t);
        break;
    }
    case kCommandOpenSource: {
        const SoundSource* s = va_arg(args, const SoundSource*);
        if (s) cmd.source = *s;
        break;
    }
    // The tag is stored in an int and cast back to uint32 when posted, so all 32 bits survive.
    case kCommandMark: cmd.a = int(va_arg(args, unsigned int)); break;
    case kCommand42:
    case kCommandSeek:
    case kCommandSetKey:
    case kCommandSetTempo: cmd.a = va_arg(args, int); break;
    case kCommandSetVolume:
        cmd.a = va_arg(args, int);
        cmd.b = va_arg(args, int);
        cmd.c = va_arg(args, int);
        break;
    default: break;
    }
    va_end(args);
    // Outside callers cannot reach the internal code: -1 becomes 0, which Execute reports as
    // unknown.
    if (command == kInternalPriority) cmd.code = 0;  // not reachable from outside
    player->Send(std::move(cmd));
    return kSuccess;
}

// Reverses Post. The code is the message's offset from the base, 0 to 255, and the payload is
// unpacked little-endian. Bytes beyond wParam and lParam stay zero; with 8-byte WPARAM and LPARAM,
// all 16 bytes are filled.
int control_win32_params_to_message(XA_Player*, EngineMessage* record, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!record) return kErrorInvalidArgument;
    if (message < kNotifyMessageBase || message > kNotifyMessageBase + 255) return kErrorInvalidArgument;
    EngineMessage m;
    m.code = int32_t(message - kNotifyMessageBase);
    std::memset(m.payload, 0, sizeof(m.payload));
    uintptr_t lu = uintptr_t(lParam);
    for (size_t i = 0; i < sizeof(WPARAM) && i < sizeof(m.payload); ++i) m.payload[i] = uint8_t(wParam >> (8 * i));
    for (size_t i = 0; i < sizeof(LPARAM) && sizeof(WPARAM) + i < sizeof(m.payload); ++i)
        m.payload[sizeof(WPARAM) + i] = uint8_t(lu >> (8 * i));
    *record = m;
    return kSuccess;
}

// Returns the full length even when the copy is cut. A call with size 0 copies nothing and tells
// the size needed (length + 1).
size_t xaudio_input_failure_reason(XA_Player* player, char* text, size_t size) {
    if (!player) return 0;
    std::lock_guard<std::mutex> guard(player->lock);
    const std::string& reason = player->failureReason;
    if (text && size > 0) {
        const size_t n = std::min(reason.size(), size - 1);
        std::memcpy(text, reason.data(), n);
        text[n] = 0;
    }
    return reason.size();
}

// Any code not listed, including positive ones, gives "unknown error".
const char* xaudio_error_string(short code) {
    switch (code) {
    case kSuccess: return "no error";
    case kErrorUnknownCommand: return "unknown command";
    case kErrorInvalidArgument: return "invalid argument";
    case kErrorEmptyPath: return "no input file name given";
    case kErrorFileNotFound: return "input file not found";
    case kErrorFileUnreadable: return "input file cannot be read";
    case kErrorNotMpeg: return "input is not MPEG audio";
    case kErrorNoInput: return "no input is open";
    case kErrorWrongState: return "command not applicable in the current state";
    case kErrorNoOutput: return "no sound output device could be opened";
    case kErrorOutOfMemory: return "out of memory";
    case kErrorDecoder: return "decoder failure";
    case kErrorInvalidPlayer: return "invalid player";
    case kErrorOutputLost: return "the sound output device was lost";
    case kErrorNoAudioStream: return "the file has no sound";
    case kErrorUnsupportedCodec: return "the sound's format is not supported";
    case kErrorUnknownFormat: return "the file is not a sound or video file";
    case kErrorNoSoundfont: return "no General MIDI soundfont: install fluid-soundfont-gm";
    case kErrorModuleMissing: return "a part of the player cannot be loaded";
    default: return "unknown error";
    }
}
