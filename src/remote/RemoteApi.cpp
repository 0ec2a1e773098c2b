/*
 * Answers the phones' HTTP requests for the remote. It serves the page split into HTML, script and
 * style, and lets a phone trade the room code for the key. It checks the key on every /api/ call
 * and the host PIN on host calls, searches the song book, and turns reservations, removals and
 * controls into Commands for the sink. All state lives in one Shared behind one mutex, which
 * EventStreams hold too. Publish rebuilds the state JSON once per snapshot and raises the version,
 * and each EventStream waits on the condition variable for a version it has not sent. Per-address
 * token buckets limit all requests, and a second set is charged only for wrong codes and PINs.
 */
#include "remote/RemoteApi.h"

#include <algorithm>
#include <condition_variable>  // and the clocks: <chrono> itself cannot be read as CP949
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/codepage.h"
#include "remote/PinHash.h"
#include "songs/SongFinder.h"

namespace remote {

using nlohmann::json;

namespace {

constexpr int kPageSizeDefault = 20;
constexpr int kPageSizeMax = 50;
constexpr int kOffsetMax = 1000000;
constexpr size_t kQueryMax = 100;     // bytes of UTF-8 in a search
constexpr size_t kSingerMax = 20;     // characters of a name
constexpr int kRetryMs = 3000;        // how soon a phone reconnects a dropped stream
// Past this many addresses, Take first forgets buckets that have refilled and then refuses new
// addresses.
constexpr size_t kBucketsMax = 4096;  // addresses remembered by the limits

// Name of the cookie under which the page and the join call give the key back to the phone.
const char* const kCookie = "sobrel_key";

// The default clock; only differences between its values are used, so the steady clock's epoch
// does not matter.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Utf8(const std::string& cp949) { return platform::Cp949ToUtf8(cp949); }

// Zero-padded to four digits: 7 gives "0007", the form song numbers take in every answer.
std::string Digits(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", number);
    return text;
}

// Compact text with non-ASCII kept as UTF-8; invalid UTF-8 is replaced instead of making dump
// throw.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

HttpResponse Json(int status, const json& body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = Dump(body);
    return r;
}

HttpResponse Error(int status, const std::string& cp949Reason, const char* code) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = ErrorBody(cp949Reason, code);
    return r;
}

// Maps a sink's refusal to a status and a reason; callers pass only refusals, and both Accepted
// and Unavailable end in the 503.
HttpResponse Refused(Outcome outcome) {
    switch (outcome) {
        case Outcome::Accepted: break;
        case Outcome::QueueFull: return Error(409, "예약이 가득 찼습니다. 노래가 끝난 뒤에 다시 해 주세요.", "queue_full");
        case Outcome::NoSuchSong: return Error(404, "없는 곡 번호입니다.", "no_song");
        case Outcome::Changed: return Error(409, "예약 목록이 바뀌었습니다. 다시 확인해 주세요.", "changed");
        case Outcome::NotYours: return Error(403, "직접 예약한 곡만 취소할 수 있습니다.", "not_yours");
        case Outcome::Unavailable: break;
    }
    return Error(503, "노래방 기계가 응답하지 않습니다. 잠시 후에 다시 해 주세요.", "unavailable");
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of a query part; '+' is a blank, as forms send it. A
// broken escape stands for itself.
std::string Decode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            // Two hex digits make one byte: "%2B" gives 43, a '+', which is then not turned into a
            // blank.
            out += char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

using Query = std::vector<std::pair<std::string, std::string>>;

// Splits on '&' before decoding, so an encoded "%26" stays inside its value; empty parts are
// skipped, and a part without '=' gets an empty value. "q=a%26b&&k" gives (q, "a&b") and (k, "").
Query ParseQuery(const std::string& query) {
    Query out;
    size_t at = 0;
    // The <= lets a query that ends in '&' reach its last, empty part, which is then skipped.
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(at, end - at);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            if (eq == std::string::npos) out.emplace_back(Decode(part), "");
            else out.emplace_back(Decode(part.substr(0, eq)), Decode(part.substr(eq + 1)));
        }
        at = end + 1;
    }
    return out;
}

// When a name is given twice, the first one counts.
const std::string* Param(const Query& q, const char* name) {
    for (const auto& [k, v] : q)
        if (k == name) return &v;
    return nullptr;
}

// ASCII case-insensitive equality with a NUL-terminated name; both must end together, so "x-key"
// does not match "x-keys".
bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

// HTTP header names are case-insensitive; the first header with the name counts.
const std::string* Header(const HttpRequest& r, const char* name) {
    for (const auto& [k, v] : r.headers)
        if (SameName(k, name)) return &v;
    return nullptr;
}

// A song number: a string of exactly four digits, or a JSON integer 0 to 9999.
int ParseNumber(const json& v) {
    if (v.is_number_integer()) {
        const auto n = v.get<int64_t>();
        // Integers outside 0 to 9999 give -1, and strings must have exactly four digits, so "42"
        // gives -1 and "0042" gives 42.
        return n >= 0 && n <= 9999 ? int(n) : -1;
    }
    if (!v.is_string()) return -1;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() != 4) return -1;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Counts UTF-8 characters; -1 when broken or holding control characters.
int NameLength(const std::string& s) {
    int count = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4,
        // and each following byte must be 10xxxxxx. "김a" is 3 + 1 bytes and counts 2.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + size_t(len) > s.size()) return -1;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return -1;
        // Only lead bytes are checked here; a control character is always a single byte.
        if (c < 0x20 || c == 0x7F) return -1;
        i += size_t(len);
        ++count;
    }
    return count;
}

// Up to nine digits, so n stays below 10^9 and fits an int; leading zeros are allowed ("007" is
// 7), and out is left untouched on failure.
bool ParseInt(const std::string& s, int max, int* out) {
    if (s.empty() || s.size() > 9) return false;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > max) return false;
    *out = n;
    return true;
}

// tokens as they stood at time at, in milliseconds of the clock.
struct Bucket {
    double tokens = 0;
    int64_t at = 0;
};

// Takes one token from the address's bucket, refilled at rate per second up
// to burst; false when it is empty.
bool Take(std::map<std::string, Bucket>& buckets, const std::string& peer, int64_t now, double burst, double rate) {
    auto it = buckets.find(peer);
    if (it == buckets.end()) {
        if (buckets.size() >= kBucketsMax) {
            // Forget the addresses whose buckets have filled again: they are
            // as if new.
            for (auto b = buckets.begin(); b != buckets.end();)
                b = b->second.tokens + double(now - b->second.at) * rate / 1000 >= burst ? buckets.erase(b) : std::next(b);
            // If the table is still full, a new address is refused until some bucket has refilled.
            if (buckets.size() >= kBucketsMax) return false;
        }
        // A new address starts with a full bucket.
        it = buckets.emplace(peer, Bucket{burst, now}).first;
    }
    Bucket& b = it->second;
    // Refills from the elapsed time: with burst 5, rate 0.5 and 1 token left, the bucket holds 2.5
    // tokens 3000 ms later. A clock that goes back adds nothing.
    b.tokens = std::min(burst, b.tokens + double(std::max<int64_t>(0, now - b.at)) * rate / 1000);
    b.at = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// Looks without taking: an address with no bucket counts as having a full one. It is used so that
// only a wrong guess, through Take, costs a token.
bool HasTokens(std::map<std::string, Bucket>& buckets, const std::string& peer, int64_t now, double burst,
               double rate) {
    auto it = buckets.find(peer);
    if (it == buckets.end()) return true;
    return std::min(burst, it->second.tokens + double(std::max<int64_t>(0, now - it->second.at)) * rate / 1000) >= 1;
}

// The page as SplitPage leaves it: HTML with links in place of its style and script, plus the
// texts of those two.
struct Page {
    std::string html, script, style;
};

// What a search and the missing-song check need of a song book.
void IndexBook(const std::vector<Song>& songs, std::vector<int>& numbers, std::shared_ptr<songs::SongIndex>& index) {
    numbers.reserve(songs.size());
    index = std::make_shared<songs::SongIndex>();
    for (const Song& song : songs) {
        // The search uses Find's results as positions in songs, so songs are added in book order.
        numbers.push_back(song.number);
        index->Add(song.number, song.title, song.singer);
    }
    // Sorted so that a reservation can check its number with binary_search.
    std::sort(numbers.begin(), numbers.end());
}



// Moves the page's one <style> and one <script> out into resources of
// their own, so that the policy "default-src 'self'" lets them run.
Page SplitPage(const std::string& text) {
    Page page;
    page.html = text;
    // Moves the first element from open to close. The text between the open tag's '>' and close
    // goes into into, and the whole element becomes replacement, so "<style>a{}</style>" gives
    // style "a{}". Missing tags leave the page as it is and the part empty.
    auto cut = [&page](const char* open, const char* close, const char* replacement, std::string* into) {
        const size_t start = page.html.find(open);
        if (start == std::string::npos) return;
        const size_t bodyStart = page.html.find('>', start);
        const size_t end = page.html.find(close, start);
        if (bodyStart == std::string::npos || end == std::string::npos || end < bodyStart) return;
        *into = page.html.substr(bodyStart + 1, end - bodyStart - 1);
        page.html.replace(start, end + std::string(close).size() - start, replacement);
    };
    cut("<style", "</style>", "<link rel=\"stylesheet\" href=\"/page.css\">", &page.style);
    cut("<script", "</script>", "<script src=\"/page.js\"></script>", &page.script);
    return page;
}

}  // namespace

// Headers for every answer: scripts and styles only from this server, no framing, no type
// sniffing, no referrer and no caching.
const std::vector<std::pair<std::string, std::string>>& CommonHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    };
    return headers;
}

// The reason arrives in CP949 and goes out as UTF-8, beside a fixed code.
std::string ErrorBody(const std::string& cp949Reason, const char* code) {
    return Dump(json{{"error", Utf8(cp949Reason)}, {"code", code}});
}

// Error bodies by HTTP status: 413 and 414 get their own reasons, and any other status gets the
// generic one.
std::string TransportErrorBody(int status) {
    if (status == 413) return ErrorBody("보낸 내용이 너무 깁니다.", "too_large");
    if (status == 414) return ErrorBody("주소가 너무 깁니다.", "too_long");
    return ErrorBody("요청을 알아볼 수 없습니다.", "bad_request");
}

// Always walks the whole secret, so the time taken does not tell where the first difference lies.
// A different length counts as a difference, and an empty secret matches nothing, so an unset key
// or room code admits no one.
bool SameSecret(const std::string& given, const std::string& secret) {
    unsigned diff = given.size() == secret.size() ? 0u : 1u;
    for (size_t i = 0; i < secret.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= g ^ static_cast<unsigned char>(secret[i]);
    }
    return diff == 0 && !secret.empty();
}

// Held by RemoteApi and by each EventStream, so the state lives on while any stream is still open.
struct RemoteApi::Shared {
    CommandSink sink;
    Clock clock;
    Limits limits;

    std::mutex mutex;
    std::condition_variable changed;  // a new version, or closing
    std::string key, roomCode, pin;
    // The PIN last found to match pin's stored form: the next host call
    // with it is compared directly instead of through the iterations.
    std::string verifiedPin;
    Page page;
    bool closing = false;

    // Compared by pointer in Publish: the same pointer is the same book, which is not indexed
    // again.
    std::shared_ptr<const std::vector<Song>> songs;
    std::vector<int> sortedNumbers;  // of songs, for the missing-song check
    std::shared_ptr<const songs::SongIndex> index;  // of songs, for searches
    // A book indexed ahead by PrepareBook, taken by the Publish that brings it.
    std::shared_ptr<const std::vector<Song>> preparedSongs;
    std::vector<int> preparedNumbers;
    std::shared_ptr<const songs::SongIndex> preparedIndex;
    // The queue of the latest snapshot, used to check a removal's position.
    std::vector<QueueEntry> queue;
    // Raised by one on each Publish; streams compare it with the version they last sent.
    uint64_t version = 0;
    std::string stateJson;  // of the latest snapshot, UTF-8

    // Buckets per address: requests for every call, guesses only for wrong codes and PINs.
    std::map<std::string, Bucket> requests, guesses;
    // Open streams per address and in all, counted by EventStream.
    std::map<std::string, int> streamsOf;
    int streams = 0;
};

// Publishing an empty snapshot leaves a valid state text, version 1, before the console's first
// snapshot arrives.
RemoteApi::RemoteApi(CommandSink sink, Clock clock, Limits limits) : m_shared(std::make_shared<Shared>()) {
    m_shared->sink = std::move(sink);
    m_shared->clock = clock ? std::move(clock) : SteadyMs;
    m_shared->limits = limits;
    Publish(Snapshot());
}

RemoteApi::~RemoteApi() { Close(); }

void RemoteApi::Configure(const std::string& key, const std::string& roomCode, const std::string& pin,
                          const std::string& pageHtml) {
    // The page is split outside the lock. Then the PIN cache is dropped, closing is undone so
    // streams can open again, and the guess buckets start afresh.
    Page page = SplitPage(pageHtml);
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->key = key;
    m_shared->roomCode = roomCode;
    m_shared->pin = pin;
    m_shared->verifiedPin.clear();
    m_shared->page = std::move(page);
    m_shared->closing = false;
    m_shared->guesses.clear();
}

void RemoteApi::SetRequestsPerSecond(double perSecond) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->limits.requestsPerSecond = perSecond;
}

// A new PIN voids the cached match, so the old PIN cannot pass through verifiedPin.
void RemoteApi::SetPin(const std::string& pin) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->pin = pin;
    m_shared->verifiedPin.clear();
}

// Wakes every stream; each stream's Next then returns "" until Configure clears closing.
void RemoteApi::Close() {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->closing = true;
    }
    m_shared->changed.notify_all();
}

void RemoteApi::Publish(Snapshot s) {
    // Everything the phones are sent is made here, once per change, outside
    // the lock: readers only copy the finished text.
    json queue = json::array();
    for (size_t i = 0; i < s.queue.size(); ++i) {
        const QueueEntry& e = s.queue[i];
        queue.push_back({{"position", int(i) + 1},
                         {"number", Digits(e.number)},
                         {"title", Utf8(e.title)},
                         {"singer", Utf8(e.singer)}});
    }
    json playing = nullptr;
    if (s.playing.number >= 0)
        playing = {{"number", Digits(s.playing.number)}, {"title", Utf8(s.playing.title)},
                   {"singer", Utf8(s.playing.singer)},   {"positionMs", s.playing.positionMs},
                   {"lengthMs", s.playing.lengthMs},     {"paused", s.playing.paused}};
    std::vector<int> numbers;
    std::shared_ptr<const songs::SongIndex> index;
    std::shared_ptr<Shared> sh = m_shared;
    bool newBook = false, prepared = false;
    {
        std::lock_guard<std::mutex> lock(sh->mutex);
        newBook = sh->songs != s.songs;
        // PrepareBook's index is used only when it was made for this very book, and only once,
        // because preparedSongs is then reset.
        if (newBook && s.songs && sh->preparedSongs == s.songs) {
            numbers = std::move(sh->preparedNumbers);
            index = std::move(sh->preparedIndex);
            sh->preparedSongs.reset();
            prepared = true;
        }
    }
    // Otherwise the book is indexed here, outside the lock, so searches keep running on the old
    // index meanwhile.
    if (newBook && s.songs && !prepared) {
        std::shared_ptr<songs::SongIndex> made;
        IndexBook(*s.songs, numbers, made);
        index = std::move(made);
    }
    {
        std::lock_guard<std::mutex> lock(sh->mutex);
        // The text and the version change together under the lock, so a stream never records a
        // version newer than the text it sends.
        const uint64_t version = sh->version + 1;
        sh->stateJson = Dump(json{{"version", version},
                                  {"capacity", s.capacity},
                                  {"songs", s.songs ? s.songs->size() : 0},
                                  {"queue", std::move(queue)},
                                  {"playing", std::move(playing)}});
        sh->version = version;
        // Without a new book, the numbers and index stay as they are. A null book also counts as
        // new, and it clears the search.
        if (newBook) {
            sh->songs = s.songs;
            sh->sortedNumbers = std::move(numbers);
            sh->index = std::move(index);
        }
        sh->queue = std::move(s.queue);
    }
    sh->changed.notify_all();
}

// Indexes a book on the caller's thread ahead of its Publish; a second call replaces an index that
// has not yet been taken.
void RemoteApi::PrepareBook(std::shared_ptr<const std::vector<Song>> songs) {
    if (!songs) return;
    std::vector<int> numbers;
    std::shared_ptr<songs::SongIndex> index;
    IndexBook(*songs, numbers, index);
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->preparedSongs = std::move(songs);
    m_shared->preparedNumbers = std::move(numbers);
    m_shared->preparedIndex = std::move(index);
}

HttpResponse RemoteApi::Handle(const HttpRequest& r) {
    Shared& sh = *m_shared;
    // One clock reading serves every limit this request touches.
    const int64_t now = sh.clock();
    {
        std::lock_guard<std::mutex> lock(sh.mutex);
        // Burst and rate are the same number: with 10, ten calls may come at once and then ten a
        // second. This is charged before anything else, so bad requests pay too.
        if (!Take(sh.requests, r.peer, now, sh.limits.requestsPerSecond, sh.limits.requestsPerSecond))
            return Error(429, "요청이 너무 잦습니다. 잠시 후에 다시 해 주세요.", "too_many");
    }
    if (r.target.size() > sh.limits.maxTarget) return Error(413, "주소가 너무 깁니다.", "too_long");
    if (r.body.size() > sh.limits.maxBody) return Error(413, "보낸 내용이 너무 깁니다.", "too_large");

    const size_t mark = r.target.find('?');
    const std::string path = r.target.substr(0, mark);
    const Query query = ParseQuery(mark == std::string::npos ? "" : r.target.substr(mark + 1));
    // HEAD is served as GET.
    const bool get = r.method == "GET" || r.method == "HEAD";
    auto wrongMethod = [](const char* allow) {
        HttpResponse res = Error(405, "지원하지 않는 요청입니다.", "method");
        res.headers.emplace_back("Allow", allow);
        return res;
    };

    // Copied under the lock so the checks below, among them PinMatches' iterations, run without
    // it.
    std::string key, roomCode, pin, verifiedPin;
    {
        std::lock_guard<std::mutex> lock(sh.mutex);
        key = sh.key;
        roomCode = sh.roomCode;
        pin = sh.pin;
        verifiedPin = sh.verifiedPin;
    }
    const std::string* headerKey = Header(r, "x-sobrel-key");
    const std::string* queryKey = Param(query, "k");
    // The header wins over the query's k; with neither, an empty text is compared, which never
    // matches.
    const bool keyed = SameSecret(headerKey ? *headerKey : queryKey ? *queryKey : std::string(), key);

    // The page: served to anyone, since without the key it is the join page.
    if (path == "/" || path == "/index.html" || path == "/page.js" || path == "/page.css") {
        if (!get) return wrongMethod("GET");
        HttpResponse res;
        std::lock_guard<std::mutex> lock(sh.mutex);
        if (path == "/page.js") {
            res.contentType = "application/javascript; charset=utf-8";
            res.body = sh.page.script;
        } else if (path == "/page.css") {
            res.contentType = "text/css; charset=utf-8";
            res.body = sh.page.style;
        } else {
            res.contentType = "text/html; charset=utf-8";
            res.body = sh.page.html;
            // A page opened from the QR code keeps its key; the phone's
            // browser sends it to no other site (SameSite=Strict).
            if (keyed) res.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + key + "; Path=/; SameSite=Strict");
        }
        return res;
    }

    // Checks the guess allowance without spending it.
    auto guessAllowed = [&] {
        std::lock_guard<std::mutex> lock(sh.mutex);
        return HasTokens(sh.guesses, r.peer, now, sh.limits.guessBurst, sh.limits.guessesPerSecond);
    };
    // Spends a guess token only after a wrong code or PIN.
    auto wrongGuess = [&] {
        std::lock_guard<std::mutex> lock(sh.mutex);
        Take(sh.guesses, r.peer, now, sh.limits.guessBurst, sh.limits.guessesPerSecond);
    };
    const HttpResponse tooManyGuesses = Error(429, "잘못 넣은 번호가 많습니다. 잠시 후에 다시 해 주세요.", "too_many");

    if (path == "/api/join") {
        if (r.method != "POST") return wrongMethod("POST");
        if (!guessAllowed()) return tooManyGuesses;
        // Parsing with exceptions off gives a discarded value for bad JSON. That value is not an
        // object, so the request falls through to the 400.
        const json body = json::parse(r.body, nullptr, false);
        const json* code = body.is_object() && body.contains("code") ? &body["code"] : nullptr;
        if (!code || !code->is_string()) return Error(400, "방 번호를 보내 주세요.", "bad_json");
        if (!SameSecret(code->get_ref<const std::string&>(), roomCode)) {
            wrongGuess();
            return Error(403, "방 번호가 맞지 않습니다.", "bad_code");
        }
        // The key goes back both in the body and as the cookie.
        HttpResponse res = Json(200, json{{"key", key}});
        res.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + key + "; Path=/; SameSite=Strict");
        return res;
    }

    if (path.compare(0, 5, "/api/") != 0) return Error(404, "없는 주소입니다.", "not_found");
    // Beyond this point, every path needs the key.
    if (!keyed) return Error(403, "열쇠가 맞지 않습니다. QR 코드를 다시 찍거나 방 번호를 넣어 주세요.", "bad_key");

    // Host calls carry the PIN; a wrong one counts as a guess. Before the
    // host has set one at the console there is nothing to guess.
    const std::string* givenPin = Header(r, "x-sobrel-pin");
    // 1 is not an HTTP status, so it can mark the no-PIN case apart from 403 and 429.
    constexpr int kNoPinSet = 1;
    auto hostCheck = [&]() -> int {  // 0: host, else the status to answer (kNoPinSet: 403 of its own)
        if (!givenPin) return 403;
        if (pin.empty()) return kNoPinSet;
        if (!guessAllowed()) return 429;
        // A pin not in the stored form is compared as clear text. A stored form is tried against
        // verifiedPin first, and through the iterations only when that fails.
        if (!IsPinHash(pin)) {
            if (SameSecret(*givenPin, pin)) return 0;
        } else if (!verifiedPin.empty() && SameSecret(*givenPin, verifiedPin)) {
            return 0;
        } else if (PinMatches(*givenPin, pin)) {
            std::lock_guard<std::mutex> lock(sh.mutex);
            // Cached only if the PIN has not changed since it was copied, so a SetPin in between
            // is not undone.
            if (sh.pin == pin) sh.verifiedPin = *givenPin;
            return 0;
        }
        wrongGuess();
        return 403;
    };
    auto notHost = [&](int status) {
        if (status == kNoPinSet)
            return Error(403, "진행자 비밀번호가 아직 정해지지 않았습니다. 노래방 기계에서 먼저 정해 주세요.", "no_pin");
        return status == 429 ? tooManyGuesses : Error(403, "진행자 비밀번호가 필요합니다.", "need_pin");
    };

    // Lets the page find out whether its PIN is right.
    if (path == "/api/host") {
        if (!get) return wrongMethod("GET");
        const int host = hostCheck();
        if (host) return notHost(host);
        return Json(200, json{{"host", true}});
    }

    if (path == "/api/songs") {
        if (!get) return wrongMethod("GET");
        int offset = 0, limit = kPageSizeDefault;
        const std::string* q = Param(query, "q");
        const std::string* o = Param(query, "offset");
        const std::string* l = Param(query, "limit");
        // offset runs from 0 to 1,000,000 and limit from 1 to 50; offset 40 with limit 20 returns
        // matches 40 to 59.
        if ((o && !ParseInt(*o, kOffsetMax, &offset)) || (l && (!ParseInt(*l, kPageSizeMax, &limit) || limit < 1)))
            return Error(400, "offset은 0 이상, limit은 1부터 50까지입니다.", "bad_query");
        if (q && q->size() > kQueryMax) return Error(400, "찾는 말이 너무 깁니다.", "bad_query");
        std::shared_ptr<const std::vector<Song>> songs;
        std::shared_ptr<const songs::SongIndex> index;
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            songs = sh.songs;
            index = sh.index;
        }
        // Typed text is trimmed; what is left is searched as the console's
        // finder searches it.
        std::string typed = q ? platform::Utf8ToCp949(*q) : std::string();
        while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.pop_back();
        // The query arrives in UTF-8 and is first converted to CP949, then stripped of blanks and
        // tabs at both ends.
        size_t lead = 0;
        while (lead < typed.size() && (typed[lead] == ' ' || typed[lead] == '\t')) ++lead;
        typed.erase(0, lead);
        json list = json::array();
        std::vector<int> found;
        // Before any book is published, or after a null one, the search finds nothing.
        if (songs && index) found = index->Find(songs::TypedText(typed));
        for (size_t i = size_t(offset); i < found.size() && i < size_t(offset) + size_t(limit); ++i) {
            const Song& s = (*songs)[size_t(found[i])];
            list.push_back({{"number", Digits(s.number)},
                            {"title", Utf8(s.title)},
                            {"singer", Utf8(s.singer)},
                            {"kind", Utf8(s.kind)}});
        }
        // total counts every match, not only this page.
        const int total = int(found.size());
        return Json(200, json{{"total", total}, {"offset", offset}, {"limit", limit}, {"songs", std::move(list)}});
    }

    if (path == "/api/queue") {
        if (get) {
            HttpResponse res;
            res.contentType = "application/json; charset=utf-8";
            std::lock_guard<std::mutex> lock(sh.mutex);
            // The text Publish made; a GET only copies it.
            res.body = sh.stateJson;
            return res;
        }
        if (r.method != "POST") return wrongMethod("GET, POST");
        const json body = json::parse(r.body, nullptr, false);
        if (!body.is_object()) return Error(400, "예약 내용을 JSON으로 보내 주세요.", "bad_json");
        Command c;
        c.kind = Command::Kind::Reserve;
        // A missing number gives -1 and so a 400.
        c.number = body.contains("number") ? ParseNumber(body["number"]) : -1;
        if (c.number < 0) return Error(400, "곡 번호는 네 자리 숫자입니다.", "bad_number");
        // A null singer is the same as none.
        if (body.contains("singer") && !body["singer"].is_null()) {
            const json& singer = body["singer"];
            // The length is counted in UTF-8 characters, before the CP949 conversion.
            const int length = singer.is_string() ? NameLength(singer.get_ref<const std::string&>()) : -1;
            if (length < 0 || size_t(length) > kSingerMax)
                return Error(400, "이름은 20자까지입니다.", "bad_singer");
            c.singer = platform::Utf8ToCp949(singer.get_ref<const std::string&>());
        }
        if (body.contains("front")) {
            if (!body["front"].is_boolean()) return Error(400, "front는 true나 false입니다.", "bad_front");
            c.front = body["front"].get<bool>();
        }
        // Only the host may put a song at the front.
        if (c.front) {
            const int host = hostCheck();
            if (host) return notHost(host);
        }
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            // Checked only once a book is published; before that, the console decides through its
            // outcome.
            if (sh.songs && !std::binary_search(sh.sortedNumbers.begin(), sh.sortedNumbers.end(), c.number))
                return Refused(Outcome::NoSuchSong);
        }
        // The sink is called without the lock, and the request waits for as long as the sink takes
        // to answer.
        const Outcome outcome = sh.sink ? sh.sink(c) : Outcome::Unavailable;
        if (outcome != Outcome::Accepted) return Refused(outcome);
        return Json(201, json{{"ok", true}, {"number", Digits(c.number)}, {"front", c.front}});
    }

    if (path.compare(0, 11, "/api/queue/") == 0) {
        if (r.method != "DELETE") return wrongMethod("DELETE");
        int position = 0;
        // Positions are 1 to 999 in the path and zero-based in the command.
        if (!ParseInt(path.substr(11), 999, &position) || position < 1)
            return Error(400, "예약 자리는 1부터 셉니다.", "bad_position");
        Command c;
        c.kind = Command::Kind::Remove;
        c.position = position - 1;
        // -1 means no number was given; a number in the query must have four digits, as in "0042".
        c.number = -1;
        if (const std::string* n = Param(query, "number")) {
            c.number = ParseNumber(json(*n));
            if (c.number < 0) return Error(400, "곡 번호는 네 자리 숫자입니다.", "bad_number");
        }
        if (const std::string* singer = Param(query, "singer")) {
            const int length = NameLength(*singer);
            if (length < 0 || size_t(length) > kSingerMax) return Error(400, "이름은 20자까지입니다.", "bad_singer");
            c.singer = platform::Utf8ToCp949(*singer);
        }
        // A PIN makes the call the host's and sets anySinger; without a PIN, a call with no singer
        // is refused as NotYours.
        if (givenPin) {
            const int host = hostCheck();
            if (host) return notHost(host);
            c.anySinger = true;
        } else if (c.singer.empty()) {
            return Refused(Outcome::NotYours);
        }
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            // Checked against the last published queue; the console may still answer Changed.
            if (size_t(c.position) >= sh.queue.size()) return Error(404, "그 자리에는 예약이 없습니다.", "no_entry");
        }
        const Outcome outcome = sh.sink ? sh.sink(c) : Outcome::Unavailable;
        if (outcome != Outcome::Accepted) return Refused(outcome);
        return Json(200, json{{"ok", true}});
    }

    if (path == "/api/control") {
        if (r.method != "POST") return wrongMethod("POST");
        // The host check comes before the body is read, so a wrong PIN costs a guess whatever the
        // body holds.
        const int host = hostCheck();
        if (host) return notHost(host);
        const json body = json::parse(r.body, nullptr, false);
        static const std::pair<const char*, Action> kActions[] = {
            {"stop", Action::Stop},       {"skip", Action::Skip},         {"volume+", Action::VolumeUp},
            {"volume-", Action::VolumeDown}, {"key+", Action::KeyUp},     {"key-", Action::KeyDown},
            {"tempo+", Action::TempoUp},  {"tempo-", Action::TempoDown},
        };
        const json* action = body.is_object() && body.contains("action") ? &body["action"] : nullptr;
        const std::pair<const char*, Action>* found = nullptr;
        // An exact, case-sensitive match against the table.
        if (action && action->is_string())
            for (const auto& a : kActions)
                if (action->get_ref<const std::string&>() == a.first) found = &a;
        if (!found) return Error(400, "action은 stop, skip, volume+, volume-, key+, key-, tempo+, tempo- 가운데 하나입니다.", "bad_action");
        Command c;
        c.kind = Command::Kind::Control;
        c.action = found->second;
        const Outcome outcome = sh.sink ? sh.sink(c) : Outcome::Unavailable;
        if (outcome != Outcome::Accepted) return Refused(outcome);
        return Json(200, json{{"ok", true}, {"action", found->first}});
    }

    if (path == "/api/events") {
        if (!get) return wrongMethod("GET");
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            // A closing API opens no stream and answers 503.
            if (sh.closing) return Refused(Outcome::Unavailable);
            // Limits apply per address and in all: the per-address limit gives a 429, the total a
            // 503.
            if (sh.streamsOf[r.peer] >= sh.limits.streamsPerAddress)
                return Error(429, "이 기기에서 연 화면이 너무 많습니다.", "too_many");
            if (sh.streams >= sh.limits.streamsTotal)
                return Error(503, "연결한 기기가 너무 많습니다. 잠시 후에 다시 해 주세요.", "busy");
        }
        HttpResponse res;
        // Exactly this type: the HTTP library compresses any other text/
        // answer for a browser that accepts it, and a compressor holds
        // back the events. Event streams are UTF-8 by definition.
        res.contentType = "text/event-stream";
        // Asks any proxy in front not to buffer the stream.
        res.headers.emplace_back("X-Accel-Buffering", "no");
        // The stream counts itself in its constructor and uncounts itself in its destructor.
        res.stream = std::make_shared<EventStream>(m_shared, r.peer);
        return res;
    }

    return Error(404, "없는 주소입니다.", "not_found");
}

EventStream::EventStream(std::shared_ptr<RemoteApi::Shared> shared, std::string peer)
    : m_shared(std::move(shared)), m_peer(std::move(peer)) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    ++m_shared->streamsOf[m_peer];
    ++m_shared->streams;
}

EventStream::~EventStream() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    auto it = m_shared->streamsOf.find(m_peer);
    // An address is erased at zero, so streamsOf holds only addresses with open streams.
    if (it != m_shared->streamsOf.end() && --it->second <= 0) m_shared->streamsOf.erase(it);
    --m_shared->streams;
}

std::string EventStream::Next(int waitMs) {
    RemoteApi::Shared& sh = *m_shared;
    std::unique_lock<std::mutex> lock(sh.mutex);
    // An empty text tells the caller the stream is over.
    if (sh.closing) return "";
    // Records the version sent. Versions published between two calls are not sent one by one: from
    // 5, two Publishes give one event of version 7.
    auto event = [&] {
        m_seen = sh.version;
        return "event: state\ndata: " + sh.stateJson + "\n\n";
    };
    // The first call answers at once with the reconnect delay and the current state.
    if (!m_started) {
        m_started = true;
        return "retry: " + std::to_string(kRetryMs) + "\n" + event();
    }
    // Waits at most waitMs for a new version or Close.
    sh.changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return sh.closing || sh.version != m_seen; });
    if (sh.closing) return "";
    if (sh.version != m_seen) return event();
    // A comment line, which event-stream readers ignore, keeps the connection alive.
    return ": still here\n\n";
}

}  // namespace remote
