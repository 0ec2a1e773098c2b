// Load on the web remote: simulated phones on loopback, each from an address
// of its own (127.0.1.N, so that the per-address limits count each phone as
// the server would), each with an event stream open, searching, reserving
// and cancelling its own reservation in a loop over a 10 000-song book. The
// console answers on a thread of its own through the CommandExchange, as the
// player's does, and plays the oldest reservation every few seconds.
//   remote_load [PHONES [SECONDS [SONGS]]]     (default 50 60 10000)
//   remote_load --url http://127.0.0.1:PORT/?k=KEY [PHONES [SECONDS [SONGS]]]
// Prints the answers by status, the latencies by kind of request, and checks
// that every reservation a phone was told of is the console's, once.
// With --url the phones load a running player instead (its remote bound to
// 127.0.0.1, its songs numbered 0000 to SONGS - 1, a song playing that
// outlasts the load: bench/remote_player_bench.sh sets it up); the check
// is then that the player's queue holds, for every phone, the reservations
// it was told of less those it cancelled.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "remote/CommandExchange.h"
#include "remote/RemoteServer.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Converts UTF-8 text to CP949. The book's titles and singers, and the console's per-singer
// counts, are all kept in CP949, so any UTF-8 name must pass through here before it is compared
// with them.
std::string Cp(const std::string& utf8) { return platform::Utf8ToCp949(utf8); }

// Builds the same book on every run, because the generator is seeded with 7. Song n gets number n,
// a title of one to three words of one to three syllables each, one of nine singers, and type
// "MP3" when n is a multiple of 3 and "MPK" otherwise (n=3 gives MP3, n=4 gives MPK).
std::shared_ptr<const std::vector<remote::Song>> MakeBook(int count) {
    const char* syllables[] = {"사", "랑", "아", "리", "이", "별", "노", "래", "하", "늘", "바", "다",
                               "꽃", "밤", "길", "너", "나", "우", "리", "봄", "비", "눈", "물", "빛"};
    const char* singers[] = {"이문세", "조용필", "아이유", "김광석", "이선희", "윤수일", "장윤정", "Queen", "ABBA"};
    std::mt19937 rng(7);
    auto book = std::make_shared<std::vector<remote::Song>>();
    for (int n = 0; n < count; ++n) {
        std::string title;
        const int words = 1 + int(rng() % 3);
        for (int w = 0; w < words; ++w) {
            if (w) title += " ";
            // The modulus 24 must match the number of syllables in the array, and the 9 below must
            // match the number of singers.
            for (int s = 0, len = 1 + int(rng() % 3); s < len; ++s) title += syllables[rng() % 24];
        }
        book->push_back({n, Cp(title), Cp(singers[rng() % 9]), n % 3 ? "MPK" : "MP3"});
    }
    return book;
}

// The console: its queue with the keypad's rules, a count of what it applied
// for each singer, and the oldest reservation taken to play every few seconds.
struct Console {
    // Shared, read-only, with every snapshot published to the server.
    std::shared_ptr<const std::vector<remote::Song>> book;
    remote::RemoteServer* server = nullptr;
    std::mutex mutex;
    std::vector<remote::QueueEntry> queue;
    // reserved is keyed by the singer the command carried, while removed and played are keyed by
    // the queued entry's singer. main compares these counts with what each phone was told.
    std::map<std::string, int> reserved, removed, played;  // by singer (CP949)

    // Callers hold mutex; Apply and PlayNext take it first. The one unlocked call in main runs
    // before any other thread exists.
    void Publish() {
        remote::Snapshot s;
        s.songs = book;
        s.queue = queue;
        server->Publish(std::move(s));
    }
    // Runs on the console thread when the exchange serves a command. Only an accepted change
    // publishes a new snapshot. A command of any kind other than Reserve or Remove changes nothing
    // but is still published and accepted.
    remote::Outcome Apply(const remote::Command& c) {
        std::lock_guard<std::mutex> lock(mutex);
        if (c.kind == remote::Command::Kind::Reserve) {
            // The limit of ten is checked before the number, so a full queue answers QueueFull
            // even for a song that does not exist.
            if (queue.size() >= 10) return remote::Outcome::QueueFull;
            if (c.number < 0 || size_t(c.number) >= book->size()) return remote::Outcome::NoSuchSong;
            queue.push_back({c.number, (*book)[size_t(c.number)].title, c.singer});
            ++reserved[c.singer];
        } else if (c.kind == remote::Command::Kind::Remove) {
            // A position outside the queue answers Changed, the same answer as a position that now
            // holds another song.
            if (c.position < 0 || size_t(c.position) >= queue.size()) return remote::Outcome::Changed;
            const remote::QueueEntry& e = queue[size_t(c.position)];
            // A negative number skips the song check and leaves only the singer check.
            if (c.number >= 0 && e.number != c.number) return remote::Outcome::Changed;
            // anySinger lifts the rule that only the singer who reserved an entry may remove it.
            if (!c.anySinger && e.singer != c.singer) return remote::Outcome::NotYours;
            ++removed[e.singer];
            queue.erase(queue.begin() + c.position);
        }
        Publish();
        return remote::Outcome::Accepted;
    }
    // Plays the oldest entry by taking it off the front and counting it for its singer. An empty
    // queue changes nothing and publishes nothing.
    void PlayNext() {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty()) return;
        ++played[queue.front().singer];
        queue.erase(queue.begin());
        Publish();
    }
};

// A keep-alive HTTP/1.1 connection from a given local address.
class Connection {
public:
    // No socket is opened here; the first Request or Stream opens one.
    Connection(std::string from, int port) : m_from(std::move(from)), m_port(port) {}
    ~Connection() { Close(); }
    // Clearing the buffer keeps bytes from a dead connection from being read as the next response.
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        m_buffer.clear();
    }
    // Status (0: the connection failed) and body.
    int Request(const std::string& method, const std::string& target, const std::string& key, const std::string& body,
                std::string* answer) {
        // At most two tries. A failed write, or a response that ends early, closes the socket, and
        // the next try opens a fresh connection. If the second try also fails, the result is 0.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_fd < 0 && !Open()) return 0;
            // Requests carry the key in the X-Sobrel-Key header. The event stream instead passes
            // it as the k parameter.
            std::string req = method + " " + target + " HTTP/1.1\r\nHost: bench\r\nX-Sobrel-Key: " + key + "\r\n";
            // Content-Type and Content-Length are sent only with a body, so GET and DELETE carry
            // neither.
            if (!body.empty())
                req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
            req += "\r\n" + body;
            if (!WriteAll(req)) {
                Close();
                continue;
            }
            // ReadResponse gives 0 when the connection ends before a full response has arrived.
            int status = ReadResponse(answer);
            if (status == 0) {
                // The server closed an idle kept-alive connection first.
                Close();
                continue;
            }
            return status;
        }
        return 0;
    }
    // Opens an event stream and calls onData with what arrives until stop.
    void Stream(const std::string& key, std::atomic<bool>& stop, const std::function<void(const std::string&)>& onData) {
        if (!Open()) return;
        // 0 s plus 200 000 µs is a 200 ms receive timeout. Because of it, a quiet stream still
        // looks at stop about five times a second.
        timeval tv{0, 200000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        WriteAll("GET /api/events?k=" + key + " HTTP/1.1\r\nHost: bench\r\n\r\n");
        char buf[8192];
        while (!stop) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                break;
            }
            onData(std::string(buf, size_t(n)));
        }
        Close();
    }

private:
    bool Open() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, m_from.c_str(), &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(m_port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        // With Nagle's delay turned off, each small request leaves at once, so waiting on the
        // network does not inflate the measured latencies.
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            Close();
            return false;
        }
        return true;
    }
    // Loops because send may take only part of the string. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of SIGPIPE.
    bool WriteAll(const std::string& s) {
        for (size_t at = 0; at < s.size();) {
            const ssize_t n = send(m_fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += size_t(n);
        }
        return true;
    }
    // Appends what a single read returns. It gives false on end of stream or on an error.
    bool Fill() {
        char buf[16384];
        const ssize_t n = read(m_fd, buf, sizeof buf);
        if (n <= 0) return false;
        m_buffer.append(buf, size_t(n));
        return true;
    }
    // Reads until the blank line that ends the headers, then takes exactly Content-Length bytes of
    // body (0 when that header is absent). Any bytes past the body stay in m_buffer for the next
    // response.
    int ReadResponse(std::string* body) {
        size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return 0;
        const std::string head = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 4);
        // "HTTP/1.1 " is 9 characters, so a status line of "HTTP/1.1 201 Created" yields 201.
        const int status = std::atoi(head.c_str() + 9);
        size_t length = 0;
        const size_t cl = head.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". The header name is matched exactly, case
        // included.
        if (cl != std::string::npos) length = size_t(std::atol(head.c_str() + cl + 16));
        while (m_buffer.size() < length)
            if (!Fill()) return 0;
        *body = m_buffer.substr(0, length);
        m_buffer.erase(0, length);
        // When the server announces a close, the socket is dropped so that the next Request
        // reopens it.
        if (head.find("Connection: close") != std::string::npos) Close();
        return status;
    }

    std::string m_from;
    int m_port;
    int m_fd = -1;
    std::string m_buffer;
};

// kKinds doubles as the count of kinds, and kKindNames must stay in the same order.
enum Kind { kSearch, kReserve, kCancel, kQueue, kKinds };
const char* const kKindNames[kKinds] = {"search", "reserve", "cancel", "queue"};

// Shared by every phone's worker thread; all of its fields are guarded by mutex.
struct Tally {
    std::mutex mutex;
    std::vector<double> latencyMs[kKinds];
    std::map<int, int> statuses;
    std::map<std::string, int> codes;  // refusals by their code
    std::vector<std::string> faults;
};

// Takes the samples by value, so sorting leaves the tally's order alone. The index is floor(p ×
// n), clamped to the last sample: with 10 samples, p=0.5 picks index 5, the sixth smallest. An
// empty set gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

// The port and key of a join address "http://127.0.0.1:PORT/?k=KEY".
bool ParseJoinUrl(const std::string& url, int* port, std::string* key) {
    const std::string head = "http://127.0.0.1:";
    if (url.compare(0, head.size(), head) != 0) return false;
    *port = std::atoi(url.c_str() + head.size());
    const size_t k = url.find("?k=");
    if (k == std::string::npos || *port <= 0) return false;
    *key = url.substr(k + 3);
    // The key is everything after "?k=", and it must be exactly 32 characters long.
    return key->size() == 32;
}

int main(int argc, char** argv) {
    std::string url;
    // --url must come first. Shifting argv and argc lets the positional arguments be read the same
    // way in both modes.
    if (argc > 2 && std::string(argv[1]) == "--url") {
        url = argv[2];
        argv += 2;
        argc -= 2;
    }
    // In player mode the in-process server is never started, and the console thread exits at once.
    const bool player = !url.empty();
    const int phones = argc > 1 ? std::atoi(argv[1]) : 50;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int songs = argc > 3 ? std::atoi(argv[3]) : 10000;
    const char* page = std::getenv("REMOTE_PAGE");
    // REMOTE_PAGE, when set, replaces the default path of the page the in-process server serves.
    const std::string pagePath = page ? page : SOBREL_RUNTIME_DIR "/data/remote.html";

    Console console;
    console.book = MakeBook(songs);
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool woken = false;
    // The callback sets woken under wakeMutex and notifies the console thread, so that a waiting
    // command is served without waiting for the next timeout.
    remote::CommandExchange exchange(
        [&] {
            std::lock_guard<std::mutex> lock(wakeMutex);
            woken = true;
            wake.notify_one();
        },
        std::chrono::seconds(2));
    remote::RemoteServer server(exchange.Sink());
    // When the server stops, the exchange is closed with it.
    server.SetOnStop([&] { exchange.Close(); });
    console.server = &server;
    remote::Options options;
    options.bind = "127.0.0.1";
    // Port 0 is left for the system to choose; the port actually used is read back from
    // server.Port() after Start.
    options.port = 0;
    options.pin = "4321";
    options.pagePath = pagePath;
    std::string error;
    int port = 0;
    std::string key;
    if (player) {
        if (!ParseJoinUrl(url, &port, &key)) {
            std::fprintf(stderr, "remote_load: %s is not a join address on 127.0.0.1\n", url.c_str());
            return 2;
        }
    } else {
        if (!server.Start(options, &error)) {
            std::fprintf(stderr, "remote_load: %s\n", error.c_str());
            return 1;
        }
        // The book and an empty queue are published before any phone connects, so the first
        // requests already find the book.
        console.Publish();
        port = server.Port();
        key = server.Key();
    }

    std::atomic<bool> stop{false};
    // The console's thread: answers what the phones ask, and a song ends
    // every three seconds.
    std::thread consoleThread([&] {
        // The first song ends three seconds after this thread starts.
        auto nextSong = Clock::now() + std::chrono::seconds(3);
        while (!stop && !player) {
            {
                std::unique_lock<std::mutex> lock(wakeMutex);
                // Wakes on a command, at the next song's end, or after at most 100 ms, whichever
                // comes first. Clearing woken before Serve means a wake that arrives during Serve
                // makes the next wait return at once.
                wake.wait_until(lock, std::min(nextSong, Clock::now() + std::chrono::milliseconds(100)), [&] { return woken; });
                woken = false;
            }
            // The phones' commands are applied on this thread through Apply, which takes the
            // console's mutex itself.
            exchange.Serve([&](const remote::Command& c) { return console.Apply(c); });
            if (Clock::now() >= nextSong) {
                console.PlayNext();
                // Adding three seconds to nextSong, rather than to the current time, keeps the
                // schedule fixed. A late pass catches up one song at a time.
                nextSong += std::chrono::seconds(3);
            }
        }
    });

    Tally tally;
    // One count per phone of the state events its stream saw.
    std::vector<std::atomic<int>> events(static_cast<size_t>(phones));
    // Each element is written only by its own phone's worker thread and read only after that
    // thread has been joined.
    std::vector<int> told(size_t(phones), 0), cancelled(size_t(phones), 0);
    std::vector<std::thread> threads;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    // Each phone pushes two threads in order: its stream at an even index, its worker at the next
    // odd one. The joins below rely on this order.
    for (int p = 0; p < phones; ++p) {
        const std::string from = "127.0.1." + std::to_string(p + 1);
        threads.emplace_back([&, p, from] {
            Connection c(from, port);
            c.Stream(key, stop, [&](const std::string& data) {
                // Counts the occurrences of "event: state" in each chunk as it arrives.
                for (size_t at = data.find("event: state"); at != std::string::npos; at = data.find("event: state", at + 1))
                    ++events[size_t(p)];
            });
        });
        threads.emplace_back([&, p, from] {
            // Seeding with p+1 gives each phone its own sequence, and the same one on every run.
            std::mt19937 rng(unsigned(p + 1));
            Connection c(from, port);
            const std::string singer = "폰" + std::to_string(p + 1);
            // The query-string form of the singer, used as the singer parameter of the cancel
            // request.
            const std::string singerQuery = "%ED%8F%B0" + std::to_string(p + 1);
            // Picked by rng() % 8, so the list must hold eight queries.
            const char* const queries[] = {"%E3%85%85%E3%84%B9", "12", "%EC%82%AC%EB%9E%91", "abba",
                                           "%E3%85%87%E3%84%B9", "9", "%EB%B3%84", "%E3%85%82%E3%84%B7"};
            // Times one request and parses the body without exceptions; a body that is not JSON
            // gives a value that is not an object. A status of 400 or more without a non-empty
            // "error" is recorded as a fault, and otherwise it is counted under its "code". A
            // failed connection is counted as status 0.
            auto call = [&](Kind kind, const std::string& method, const std::string& target, const std::string& body,
                            json* out) {
                std::string answer;
                const auto t0 = Clock::now();
                const int status = c.Request(method, target, key, body, &answer);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                const json j = json::parse(answer, nullptr, false);
                std::lock_guard<std::mutex> lock(tally.mutex);
                tally.latencyMs[kind].push_back(ms);
                ++tally.statuses[status];
                if (status >= 400) {
                    if (!j.is_object() || j.value("error", "").empty())
                        tally.faults.push_back(std::to_string(status) + " without a reason on " + target);
                    else
                        ++tally.codes[j.value("code", "")];
                }
                if (out) *out = j;
                return status;
            };
            // A phone's pace: a request every 100 to 200 ms, under its limit of 20 a second.
            auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 100)); };
            while (Clock::now() < end) {
                json j;
                // The offset is 0, 20 or 40: one of the first three pages of twenty results.
                call(kSearch, "GET",
                     std::string("/api/songs?q=") + queries[rng() % 8] + "&offset=" + std::to_string(20 * (rng() % 3)) +
                         "&limit=20",
                     "", &j);
                pause();
                // A song number in [0, songs). "%04d" pads it to four digits, so 7 becomes "0007",
                // the same numbering a player's songs use from 0000.
                const int number = int(rng() % unsigned(songs));
                char digits[8];
                std::snprintf(digits, sizeof digits, "%04d", number);
                const int reserved =
                    call(kReserve, "POST", "/api/queue", json{{"number", digits}, {"singer", singer}}.dump(), &j);
                // Only a 201 counts as told; refusals such as a full queue are left out of the
                // check.
                if (reserved == 201) ++told[size_t(p)];
                pause();
                // Cancel this phone's own reservation, if it is still queued.
                call(kQueue, "GET", "/api/queue", "", &j);
                pause();
                if (j.is_object() && j["queue"].is_array()) {
                    for (const json& e : j["queue"]) {
                        if (e.value("singer", "") != singer) continue;
                        const int status = call(kCancel, "DELETE",
                                                "/api/queue/" + std::to_string(e.value("position", 0)) + "?number=" +
                                                    e.value("number", "") + "&singer=" + singerQuery,
                                                "", nullptr);
                        // Only a 200 counts as a cancel; a refused cancel still leaves the entry
                        // expected in the queue.
                        if (status == 200) ++cancelled[size_t(p)];
                        pause();
                        break;
                    }
                }
            }
        });
    }
    // Joins only the workers, which stop at the end time; the streams keep running meanwhile.
    for (size_t i = 1; i < threads.size(); i += 2) threads[i].join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Let the last events arrive, then close the streams.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Ends the streams within about one receive timeout, and ends the console thread's loop.
    stop = true;
    for (size_t i = 0; i < threads.size(); i += 2) threads[i].join();
    consoleThread.join();
    server.Stop();

    // Every reservation a phone was told of was applied once, and every one
    // the console applied was told to its phone.
    int lost = 0, doubled = 0, totalTold = 0, totalCancelled = 0;
    // Each phone's entries in the player's queue should number told minus cancelled: told 5 and
    // cancelled 3 expects 2 queued. The queue's singers are compared as UTF-8.
    if (player) {
        // The player's queue, asked from an address of its own.
        Connection c("127.0.2.1", port);
        std::string answer;
        const json state = c.Request("GET", "/api/queue", key, "", &answer) == 200 ? json::parse(answer, nullptr, false)
                                                                                   : json();
        std::map<std::string, int> queued;  // by singer, UTF-8
        if (state.is_object() && state["queue"].is_array())
            for (const json& e : state["queue"]) ++queued[e.value("singer", "")];
        else
            tally.faults.push_back("no queue from the player");
        // A phone's singer on the playing song means one of its reservations left the queue by
        // playing, and the counts above would then be off.
        if (state.is_object() && state["playing"].is_object() && !state["playing"].value("singer", "").empty())
            tally.faults.push_back("a phone's reservation started playing: the song did not outlast the load");
        for (int p = 0; p < phones; ++p) {
            const int expected = told[size_t(p)] - cancelled[size_t(p)];
            const int there = queued["폰" + std::to_string(p + 1)];
            if (there < expected) lost += expected - there;
            if (there > expected) doubled += there - expected;
            totalTold += told[size_t(p)];
            totalCancelled += cancelled[size_t(p)];
        }
    }
    // In-process mode: the singer is converted to CP949 to match the console's keys. Reservations
    // are compared with told, and removals must equal cancels exactly.
    for (int p = 0; p < phones && !player; ++p) {
        const std::string singer = Cp("폰" + std::to_string(p + 1));
        const int applied = console.reserved[singer];
        if (applied < told[size_t(p)]) lost += told[size_t(p)] - applied;
        if (applied > told[size_t(p)]) doubled += applied - told[size_t(p)];
        if (console.removed[singer] != cancelled[size_t(p)]) tally.faults.push_back("cancels differ for " + std::to_string(p + 1));
        totalTold += told[size_t(p)];
        totalCancelled += cancelled[size_t(p)];
    }
    int left = 0;
    // Every reservation still in the queue has been neither removed nor played. For example, 12
    // reserved, 5 removed and 4 played leave 3, so the queue must hold 3.
    for (auto& [singer, n] : console.reserved) left += n - console.removed[singer] - console.played[singer];
    if (!player && left != int(console.queue.size())) tally.faults.push_back("the queue does not add up");

    // User plus system CPU time in seconds.
    const auto cpu = [](const rusage& r) {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    int requests = 0;
    for (auto& [status, n] : tally.statuses) requests += n;
    std::printf("remote_load: %d phones, %.1f s, %d songs: %d requests (%.0f a second)\n", phones, elapsed, songs,
                requests, double(requests) / elapsed);
    std::printf("answers:");
    for (auto& [status, n] : tally.statuses) std::printf(" %d×%d", status, n);
    std::printf("\nrefusals:");
    for (auto& [code, n] : tally.codes) std::printf(" %s×%d", code.c_str(), n);
    std::printf("\nlatency ms      p50     p90     p99     max   count\n");
    for (int k = 0; k < kKinds; ++k) {
        const auto& v = tally.latencyMs[k];
        std::printf("%-10s %8.2f%8.2f%8.2f%8.2f%8zu\n", kKindNames[k], Percentile(v, 0.5), Percentile(v, 0.9),
                    Percentile(v, 0.99), v.empty() ? 0 : *std::max_element(v.begin(), v.end()), v.size());
    }
    // Starts the minimum at 1 << 30, above any real count, so the first phone's count replaces it.
    int minEvents = 1 << 30, sumEvents = 0;
    for (auto& e : events) {
        minEvents = std::min(minEvents, e.load());
        sumEvents += e;
    }
    std::printf("reservations told %d, applied once each: lost %d, doubled %d; cancelled %d; played %zu kinds of singer\n",
                totalTold, lost, doubled, totalCancelled, console.played.size());
    std::printf("events per phone: %.0f on average, %d at least\n", double(sumEvents) / phones, minEvents);
    std::printf(player ? "process CPU (the simulated phones alone): %.1f s, %.0f %% of one core\n"
                       : "process CPU (server, console and the simulated phones together): %.1f s, %.0f %% of one core\n",
                cpu(after) - cpu(before), 100 * (cpu(after) - cpu(before)) / elapsed);

    int otherErrors = 0;
    for (auto& [status, n] : tally.statuses)
        if (status == 0 || (status >= 500) || status == 400 || status == 413) otherErrors += n;
    const double p99 = Percentile(tally.latencyMs[kSearch], 0.99);
    for (const std::string& f : tally.faults) std::printf("fault: %s\n", f.c_str());
    // PASS needs no faults, nothing lost or doubled, none of those statuses, and at least one
    // state event on every stream. The search p99 is printed beside its goal but does not decide
    // the result.
    const bool ok = tally.faults.empty() && lost == 0 && doubled == 0 && otherErrors == 0 && minEvents > 0;
    std::printf("%s (search p99 %.1f ms, goal 50 ms)\n", ok ? "PASS" : "FAIL", p99);
    return ok ? 0 : 1;
}
