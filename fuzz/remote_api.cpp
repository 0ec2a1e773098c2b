// The remote's request handling, called directly (no sockets): an input is a
// flags byte, then "METHOD TARGET", header lines and, after an empty line,
// the body. Flag bits: 1 adds the right key, 2 the right PIN, 4 reads the
// event stream when one opens, 8 gives the request another address.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "remote/RemoteApi.h"

namespace {

const char kKey[] = "0123456789abcdef0123456789abcdef";

struct Console {
    std::shared_ptr<std::vector<remote::Song>> book = std::make_shared<std::vector<remote::Song>>();
    std::vector<remote::QueueEntry> queue;
    remote::RemoteApi* api = nullptr;

    Console() {
        const char* const titles[] = {"\xbe\xc6\xb8\xae\xb6\xfb", "Yesterday", "12 ABC", "\xb2\xc9"};
        for (int i = 0; i < 40; ++i) book->push_back({i * 7, titles[i % 4], "singer", "MPK"});
    }
    void Publish() {
        remote::Snapshot s;
        s.songs = book;
        s.queue = queue;
        s.playing.number = queue.empty() ? -1 : queue.front().number;
        api->Publish(std::move(s));
    }
    remote::Outcome Apply(const remote::Command& c) {
        switch (c.kind) {
            case remote::Command::Kind::Reserve:
                if (queue.size() >= 10) return remote::Outcome::QueueFull;
                if (c.number % 7) return remote::Outcome::NoSuchSong;
                queue.insert(c.front ? queue.begin() : queue.end(), {c.number, "t", c.singer});
                break;
            case remote::Command::Kind::Remove:
                if (c.position < 0 || size_t(c.position) >= queue.size()) return remote::Outcome::Changed;
                if (!c.anySinger && queue[size_t(c.position)].singer != c.singer) return remote::Outcome::NotYours;
                queue.erase(queue.begin() + c.position);
                break;
            case remote::Command::Kind::Control:
                if (c.action == remote::Action::Skip && !queue.empty()) queue.erase(queue.begin());
                break;
        }
        Publish();
        return remote::Outcome::Accepted;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Console console;
    static int64_t now = 0;
    static remote::RemoteApi api([](const remote::Command& c) { return console.Apply(c); }, [] { return now; });
    static const bool ready = [] {
        console.api = &api;
        api.Configure(kKey, "123456", "4321",
                      "<html><style>b{}</style><body><script>var a;</script></body></html>");
        console.Publish();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    // Enough time passes between inputs that the limits meet only the
    // inputs that ask for it in a row.
    now += 60;
    const uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    remote::HttpRequest r;
    r.peer = flags & 8 ? "10.0.0.2" : "10.0.0.1";
    size_t at = text.find('\n');
    const std::string line = text.substr(0, at);
    const size_t space = line.find(' ');
    r.method = line.substr(0, space);
    r.target = space == std::string::npos ? "/" : line.substr(space + 1);
    while (at != std::string::npos) {
        const size_t start = at + 1;
        at = text.find('\n', start);
        const std::string header = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (header.empty()) {
            if (at != std::string::npos) r.body = text.substr(at + 1);
            break;
        }
        const size_t colon = header.find(':');
        r.headers.emplace_back(header.substr(0, colon),
                               colon == std::string::npos ? "" : header.substr(std::min(header.size(), colon + 2)));
    }
    if (flags & 1) r.headers.emplace_back("X-Sobrel-Key", kKey);
    if (flags & 2) r.headers.emplace_back("X-Sobrel-Pin", "4321");

    remote::HttpResponse res = api.Handle(r);
    if (res.stream && (flags & 4)) {
        res.stream->Next(0);
        res.stream->Next(0);
    }
    // Every answer is complete: a status, a type, and a body unless a stream.
    if (res.status < 200 || res.status > 599 || res.contentType.empty()) __builtin_trap();
    // The queue never grows past its places however the requests go.
    if (console.queue.size() > 10) __builtin_trap();
    return 0;
}
