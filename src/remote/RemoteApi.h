// The remote's request handling, apart from any socket: one request in, one
// answer out. The HTTP server feeds it (RemoteServer.cpp), and so do the
// tests and the fuzz target, directly. Safe to call from many threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "remote/RemoteServer.h"

namespace remote {

struct HttpRequest {
    std::string method;  // "GET", "HEAD", "POST", "DELETE", ...
    std::string target;  // path and query as sent, still percent-encoded
    std::vector<std::pair<std::string, std::string>> headers;  // names in any case
    std::string body;
    std::string peer;  // the client's address: what the limits count by
};

class EventStream;

struct HttpResponse {
    int status = 200;
    std::string contentType;  // with its charset
    std::string body;
    // Besides the ones every answer carries (CommonHeaders).
    std::vector<std::pair<std::string, std::string>> headers;
    // Set for an accepted /api/events: the transport writes what Next gives
    // instead of body. Dropping it gives its place back.
    std::shared_ptr<EventStream> stream;
};

// Headers on every answer, the transport's own error pages included.
const std::vector<std::pair<std::string, std::string>>& CommonHeaders();
// The JSON body of an error answer: {"error": reason, "code": code}.
std::string ErrorBody(const std::string& cp949Reason, const char* code);
// The body of the transport's own refusals (a broken request line, a long
// address, a body over the limit), in the same form.
std::string TransportErrorBody(int status);
// Constant-time comparison: the time taken depends only on the secret's
// length, never on where the given text first differs.
bool SameSecret(const std::string& given, const std::string& secret);

struct Limits {
    double requestsPerSecond = 20;     // per address, with a burst of as many
    int streamsPerAddress = 8;
    int streamsTotal = 64;
    // Wrong room codes and PINs, per address: a burst of 5, then one per 12 s.
    double guessBurst = 5;
    double guessesPerSecond = 1.0 / 12;
    size_t maxBody = 4096;
    size_t maxTarget = 2048;
};

class RemoteApi {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, never going back

    explicit RemoteApi(CommandSink sink, Clock clock = nullptr, Limits limits = Limits());
    ~RemoteApi();
    RemoteApi(const RemoteApi&) = delete;
    RemoteApi& operator=(const RemoteApi&) = delete;

    // A new session: key (the secret of the QR code), room code, PIN and the
    // page (UTF-8 HTML with one <style> and one <script>, which are served
    // as /page.css and /page.js so that the page needs no inline code).
    // Opens the streams again after Close.
    void Configure(const std::string& key, const std::string& roomCode, const std::string& pin,
                   const std::string& pageHtml);
    // Requests a second per address, and as many in a burst.
    void SetRequestsPerSecond(double perSecond);
    // pin: the PIN itself, or its stored form (PinHash.h); empty: none set,
    // and host calls are refused with a reason of their own.
    void SetPin(const std::string& pin);
    void Publish(Snapshot snapshot);
    // Indexes a song book for searches on the calling thread, so that the
    // Publish that first carries it (the console's) only swaps it in.
    void PrepareBook(std::shared_ptr<const std::vector<Song>> songs);
    // Ends every event stream (their Next returns at once) and refuses new ones.
    void Close();

    HttpResponse Handle(const HttpRequest& request);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// One phone's open /api/events. Next blocks until there is something to
// send: the state at first and after every Publish, a comment line when
// waitMs passes without one (which also finds a phone that went away), or
// nothing ("") once the server closes.
class EventStream {
public:
    EventStream(std::shared_ptr<RemoteApi::Shared> shared, std::string peer);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    std::string Next(int waitMs);

private:
    std::shared_ptr<RemoteApi::Shared> m_shared;
    std::string m_peer;
    uint64_t m_seen = 0;
    bool m_started = false;
};

}  // namespace remote
