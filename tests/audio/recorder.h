// Captures the engine's notifications in place of the window layer's
// PostMessage: a thread-safe log in arrival order, with the arrival time.
#pragma once

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/xaudio.h"

namespace audiotest {

using Clock = std::chrono::steady_clock;

struct Note {
    HWND window;
    EngineMessage msg;
    Clock::time_point time;
    int code() const { return msg.code; }
    int state() const { return msg.payload[0]; }
    int failedCommand() const { return msg.payload[0]; }
    int error() const { return int16_t(uint16_t(msg.payload[2] | (msg.payload[3] << 8))); }
    long ms() const {
        return msg.payload[0] * 3600000L + msg.payload[1] * 60000L + msg.payload[2] * 1000L + msg.payload[3] * 10L;
    }
};

class Recorder {
public:
    Recorder() {
        Instance() = this;
        m_previous = xaudio::SetPostFunction(&Recorder::Post);
    }
    ~Recorder() {
        xaudio::SetPostFunction(m_previous);
        Instance() = nullptr;
    }

    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_notes;
    }

    // Waits until pred holds for the log (true) or timeout passes (false).
    bool WaitFor(const std::function<bool(const std::vector<Note>&)>& pred, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_notes); });
    }

    // Waits for the n-th (1-based) notification of code, counted from the
    // start of the log, optionally with a first payload byte.
    bool WaitForCode(int code, int byte0 = -1, int n = 1, int timeoutMs = 5000) {
        return WaitFor([&](const std::vector<Note>& notes) { return Count(notes, code, byte0) >= n; }, timeoutMs);
    }

    static int Count(const std::vector<Note>& notes, int code, int byte0 = -1) {
        int n = 0;
        for (const Note& note : notes)
            if (note.code() == code && (byte0 < 0 || note.msg.payload[0] == byte0)) ++n;
        return n;
    }

private:
    static Recorder*& Instance() {
        static Recorder* instance = nullptr;
        return instance;
    }

    static BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Recorder* self = Instance();
        if (!self) return FALSE;
        Note note{window, {}, Clock::now()};
        if (control_win32_params_to_message(nullptr, &note.msg, message, wParam, lParam) != 0) return FALSE;
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_notes.push_back(note);
        }
        self->m_changed.notify_all();
        return TRUE;
    }

    xaudio::PostFunction m_previous = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Note> m_notes;
};

// A window handle the engine only compares and hands back.
inline HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n * 16); }

inline std::string Fixture(const char* name) { return std::string(SOBREL_TEST_DATA) + "/audio/" + name; }

}  // namespace audiotest
