// A console stand-in for the remote's tests: a song book, a queue of ten with
// the console's rules (a missing number or a full queue is refused), the
// transport controls it was asked for, and a snapshot published after every
// change, as the player's console does. Safe from any thread.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "remote/RemoteServer.h"

namespace remote_test {

// Converts UTF-8 to CP949, the encoding the console holds titles and singers in.
inline std::string Cp(const std::string& utf8) { return platform::Utf8ToCp949(utf8); }

inline std::shared_ptr<const std::vector<remote::Song>> Book(
    const std::vector<std::pair<int, std::pair<const char*, const char*>>>& songs) {
    auto book = std::make_shared<std::vector<remote::Song>>();
    // Every song gets the kind MPK; titles and singers are stored in CP949.
    for (const auto& [number, ts] : songs) book->push_back({number, Cp(ts.first), Cp(ts.second), "MPK"});
    return book;
}

// The small book most tests use (UTF-8 here, CP949 inside).
inline std::shared_ptr<const std::vector<remote::Song>> SmallBook() {
    return Book({{1, {"아리랑", "민요"}},
                 {2, {"떠나가는 배", "정태춘"}},
                 {3, {"꽃밭에서", "조관우"}},
                 {42, {"옛사랑", "이문세"}},
                 {120, {"Yesterday", "Beatles"}},
                 {1200, {"12월 32일", "별"}}});
}

// Every public member locks m_mutex, so server threads and the test thread may call it together.
class FakeConsole {
public:
    explicit FakeConsole(std::shared_ptr<const std::vector<remote::Song>> book) : m_book(std::move(book)) {}

    // Where snapshots go (a server's or an api's Publish); called at once.
    void PublishTo(std::function<void(remote::Snapshot)> publish) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_publish = std::move(publish);
        // Publishing happens under the same lock as each change, so snapshots reach the listener
        // in the order the changes happened.
        PublishLocked();
    }

    remote::Outcome Apply(const remote::Command& c) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every command is recorded before the checks, refused ones too, so CommandCount counts
        // attempts.
        m_commands.push_back(c);
        switch (c.kind) {
            case remote::Command::Kind::Reserve: {
                // Capacity is checked before the number, so an unknown song on a full queue gives
                // QueueFull.
                if (int(m_queue.size()) >= kCapacity) return remote::Outcome::QueueFull;
                const remote::Song* song = Find(c.number);
                if (!song) return remote::Outcome::NoSuchSong;
                remote::QueueEntry e{c.number, song->title, c.singer};
                if (c.front) m_queue.insert(m_queue.begin(), e);
                else m_queue.push_back(e);
                break;
            }
            case remote::Command::Kind::Remove: {
                // position is a 0-based index here; out of range answers Changed, as if the queue
                // had moved.
                if (c.position < 0 || size_t(c.position) >= m_queue.size()) return remote::Outcome::Changed;
                const remote::QueueEntry& e = m_queue[size_t(c.position)];
                // A negative number skips this check.
                if (c.number >= 0 && e.number != c.number) return remote::Outcome::Changed;
                // anySinger skips the owner check; otherwise the singer must equal the entry's
                // exactly.
                if (!c.anySinger && e.singer != c.singer) return remote::Outcome::NotYours;
                m_queue.erase(m_queue.begin() + c.position);
                break;
            }
            case remote::Command::Kind::Control:
                m_actions.push_back(c.action);
                // Skip moves the front entry to playing; on an empty queue it only records the
                // action.
                if (c.action == remote::Action::Skip && !m_queue.empty()) {
                    m_playing = m_queue.front();
                    m_queue.erase(m_queue.begin());
                }
                if (c.action == remote::Action::Stop) m_playing.reset();
                break;
        }
        // Refused commands return above this point, so only accepted ones publish a snapshot.
        PublishLocked();
        return remote::Outcome::Accepted;
    }

    // The console's own keypad reservation.
    bool ReserveAtConsole(int number) {
        // Only the number is set; the tests then find the entry in the queue with an empty singer.
        remote::Command c;
        c.number = number;
        return Apply(c) == remote::Outcome::Accepted;
    }

    remote::CommandSink Sink() {
        // The sink captures this, so the console must outlive whatever holds it.
        return [this](const remote::Command& c) { return Apply(c); };
    }

    std::vector<remote::QueueEntry> Queue() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A copy is returned, so callers read it without holding the lock.
        return m_queue;
    }
    std::vector<remote::Action> Actions() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_actions;
    }
    size_t CommandCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands.size();
    }

    static constexpr int kCapacity = 10;

private:
    const remote::Song* Find(int number) const {
        for (const remote::Song& s : *m_book)
            if (s.number == number) return &s;
        return nullptr;
    }
    void PublishLocked() {
        // Before PublishTo there is no listener, and changes go unpublished.
        if (!m_publish) return;
        remote::Snapshot s;
        s.songs = m_book;
        s.queue = m_queue;
        s.capacity = kCapacity;
        // With nothing playing, s.playing keeps its defaults.
        if (m_playing) {
            s.playing.number = m_playing->number;
            s.playing.title = m_playing->title;
            s.playing.singer = m_playing->singer;
            // Fixed position and length for whatever is playing.
            s.playing.positionMs = 61000;
            s.playing.lengthMs = 180000;
        }
        m_publish(std::move(s));
    }

    std::mutex m_mutex;
    std::shared_ptr<const std::vector<remote::Song>> m_book;
    std::vector<remote::QueueEntry> m_queue;
    // Set by Skip, cleared by Stop.
    std::optional<remote::QueueEntry> m_playing;
    std::vector<remote::Command> m_commands;
    std::vector<remote::Action> m_actions;
    std::function<void(remote::Snapshot)> m_publish;
};

}  // namespace remote_test
