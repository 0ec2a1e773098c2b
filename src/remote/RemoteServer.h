// The web remote: guests' phones search the song book, reserve, and watch the
// queue; the host (with a PIN) also reserves first, removes any reservation
// and runs the transport. This header is the whole contract between the
// console and the server; no type of the HTTP or JSON library crosses it.
//
// Threads. The server answers on threads of its own. The console hands it a
// Snapshot after every change (Publish, any thread) and a CommandSink that
// the server calls, on one of its threads, for every change a phone asks
// for. The sink blocks until the console has answered; CommandExchange
// (remote/CommandExchange.h) is the post-and-wait the player uses for it.
//
// Texts. Titles, singers and names are code page 949 on this side, as
// everywhere in the player; the server speaks UTF-8 to the phones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace remote {

// One song of the book the guests search.
struct Song {
    int number = 0;      // 0 to 9999
    std::string title;   // CP949
    std::string singer;  // CP949: the artist
    std::string kind;    // CP949: what it is, shown as is ("MPK", "MP3", ...)
};

// One reservation; oldest first in the queue.
struct QueueEntry {
    int number = 0;
    std::string title;   // CP949; empty when the console does not know it
    std::string singer;  // CP949: who reserved it; empty when keyed at the console
};

struct NowPlaying {
    int number = -1;          // -1: nothing plays
    std::string title;        // CP949
    std::string singer;       // CP949: who reserved it, if anyone
    int positionMs = 0;       // song time when the snapshot was taken
    int lengthMs = 0;         // 0 when not known
    bool paused = false;
};

// What the console shows, published after each change. The song book is
// shared, so that publishing a new queue does not copy 10 000 songs.
struct Snapshot {
    std::shared_ptr<const std::vector<Song>> songs;  // number order; null: none yet
    std::vector<QueueEntry> queue;
    int capacity = 10;
    NowPlaying playing;
};

enum class Action { Stop, Skip, VolumeUp, VolumeDown, KeyUp, KeyDown, TempoUp, TempoDown };

// A change a phone asks for. The server has checked the key, the PIN for
// host calls and the form of every field; the console applies the queue's
// own rules.
struct Command {
    enum class Kind { Reserve, Remove, Control };
    Kind kind = Kind::Reserve;
    // Reserve: the song and the name going with it (CP949, may be empty);
    // front is the host's 우선예약.
    // Remove: the entry at position (0 = oldest), removed only when it still
    // holds number (-1: any) and, unless anySinger (the host), was reserved
    // under singer; otherwise the console answers Changed or NotYours.
    int number = 0;
    std::string singer;
    bool front = false;
    int position = 0;
    bool anySinger = false;
    Action action = Action::Stop;  // Control
};

enum class Outcome {
    Accepted,
    QueueFull,    // all places taken
    NoSuchSong,   // the console's lookup finds no file for the number
    Changed,      // no such entry (any more) at that position
    NotYours,     // a guest's removal of someone else's reservation
    Unavailable,  // the console did not answer in time, or is closing
};

using CommandSink = std::function<Outcome(const Command&)>;

struct Options {
    std::string bind;          // an address to serve on; empty: all of the machine's
    int port = 8480;           // 0: any free port (tests)
    std::string pin;           // the host's PIN or its stored form (PinHash.h); empty: none set yet
    std::string pagePath;      // native path of the page (data folder), read at Start
    double requestsPerSecond = 20;  // per address, and as many in a burst
};

class RemoteServer {
public:
    explicit RemoteServer(CommandSink sink);
    ~RemoteServer();  // stops
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Reads the page, draws a new key and room code, binds and starts
    // serving. False with a reason (UTF-8) when the page cannot be read or
    // the address cannot be bound; nothing is left running then.
    bool Start(const Options& options, std::string* error = nullptr);
    // Closes every connection, event streams, kept-alive and half-sent ones
    // included, at once, and waits for the server's threads. It first calls what SetOnStop gave (the player's
    // CommandExchange::Close), so that a phone's command waiting for the
    // console lets go: the console may call Stop on its own thread.
    void Stop();
    bool Running() const;

    int Port() const;                      // the bound port, while running
    std::string Key() const;               // 32 hex digits, new at every Start
    std::string RoomCode() const;          // six digits, new at every Start
    // The addresses phones can reach: the bound one, or every IPv4 address
    // of the machine's interfaces that are up (loopback only when there is
    // no other). Dotted quads.
    std::vector<std::string> Addresses() const;
    // "http://ADDRESS:PORT/?k=KEY", what the QR code holds.
    std::string JoinUrl(const std::string& address) const;

    void SetPin(const std::string& pin);
    void Publish(Snapshot snapshot);
    // A song book about to be published, indexed for searches on the
    // calling thread (the one that read the book), so that the Publish that
    // brings it costs the console nothing more. Any thread.
    void PrepareBook(std::shared_ptr<const std::vector<Song>> songs);

    void SetOnStop(std::function<void()> onStop);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace remote
