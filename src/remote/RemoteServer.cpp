// The HTTP side of the remote: cpp-httplib carries the requests to
// RemoteApi and its answers back; every decision is RemoteApi's.
#include "remote/RemoteServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <httplib.h>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "remote/RemoteApi.h"

namespace remote {

namespace {

// Threads that answer: the library gives each connection a thread for as
// long as it is kept alive, and every open event stream holds one. A room
// of phones is one stream and one kept-alive connection each; with fewer
// threads than that, the last phones' connections wait in the queue until
// others close.
constexpr size_t kThreads = 160;  // Limits::streamsTotal (64) and 96 connections
// Requests on one connection before it is closed, so that connections
// waiting for a thread get their turn.
constexpr size_t kKeepAliveRequests = 20;
constexpr int kKeepAliveMs = 15000;  // a comment line on a quiet stream
// A phone that stops reading, or sends half a request, is dropped after
// this long.
constexpr time_t kTimeoutSeconds = 5;
// An idle kept-alive connection holds a thread that polls: short.
constexpr time_t kKeepAliveSeconds = 2;

bool Random(void* out, size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t got = getrandom(p, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += got;
        size -= size_t(got);
    }
    return true;
}

std::string NewKey() {
    unsigned char bytes[16];  // 128 bits
    if (!Random(bytes, sizeof bytes)) return "";
    std::string key;
    for (unsigned char b : bytes) {
        static const char kHex[] = "0123456789abcdef";
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

std::string NewRoomCode() {
    uint32_t v = 0;
    // Drawn again above the largest multiple of a million, so that every
    // code is as likely.
    do {
        if (!Random(&v, sizeof v)) return "";
    } while (v >= 4294000000u);
    char code[8];
    std::snprintf(code, sizeof code, "%06u", v % 1000000u);
    return code;
}

// Shuts down every connection that was accepted on port. The library gives
// no hold on its connections: one kept alive between requests keeps its
// thread (and so Stop) for the idle timeout, a half-sent request for the
// read timeout, and the console would stand still meanwhile. A connection
// shut down ends at once; its own thread still closes it. The process's
// sockets are looked at through /proc, as nothing else lists them.
void ShutDownConnections(int port) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    const int own = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long n = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end || n == own) continue;
        const int fd = int(n);
        int type = 0, listening = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) continue;
        size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening) continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
        int localPort = -1;
        if (local.ss_family == AF_INET) localPort = ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
        if (local.ss_family == AF_INET6) localPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
        if (localPort == port) shutdown(fd, SHUT_RDWR);
    }
    closedir(dir);
}

// The library listens with a backlog of 5: a room of phones that open the
// page at once would overflow it, and each dropped connection waits a
// second for its retry. Listening again on Linux only changes the backlog.
class Listener : public httplib::Server {
public:
    void WidenBacklog(int backlog) { ::listen(svr_sock_, backlog); }
};

}  // namespace

struct RemoteServer::Impl {
    explicit Impl(CommandSink sink) : api(std::move(sink)) {}
    RemoteApi api;
    mutable std::mutex mutex;  // what follows
    std::unique_ptr<Listener> http;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> listenEnded;
    Options options;
    int port = 0;
    std::string key, roomCode;
    std::function<void()> onStop;
};

RemoteServer::RemoteServer(CommandSink sink) : m_impl(std::make_unique<Impl>(std::move(sink))) {}

RemoteServer::~RemoteServer() { Stop(); }

bool RemoteServer::Start(const Options& options, std::string* error) {
    Stop();
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::ifstream in(options.pagePath, std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    if (!in || page.str().empty()) return fail("cannot read the page " + options.pagePath);
    const std::string key = NewKey(), roomCode = NewRoomCode();
    if (key.empty() || roomCode.empty()) return fail("the system's random generator failed");

    Impl& m = *m_impl;
    m.api.Configure(key, roomCode, options.pin, page.str());
    m.api.SetRequestsPerSecond(options.requestsPerSecond);
    auto http = std::make_unique<Listener>();
    http->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    http->set_read_timeout(kTimeoutSeconds, 0);
    http->set_write_timeout(kTimeoutSeconds, 0);
    http->set_keep_alive_timeout(kKeepAliveSeconds);
    http->set_keep_alive_max_count(kKeepAliveRequests);
    // Larger bodies are refused before they are read; RemoteApi checks again.
    http->set_payload_max_length(Limits().maxBody);
    // The library's default also sets SO_REUSEPORT, which would let a second
    // player bind the same port and take half of the phones' connections.
    http->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    httplib::Headers common;
    for (const auto& [name, value] : CommonHeaders()) common.emplace(name, value);
    http->set_default_headers(common);
    // The library's own refusals (a broken request line, a long address, a
    // body over the limit) get a reason in JSON like ours.
    http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(TransportErrorBody(res.status), "application/json; charset=utf-8");
    });
    RemoteApi* api = &m.api;
    auto handler = [api](const httplib::Request& req, httplib::Response& res) {
        HttpRequest r;
        r.method = req.method;
        r.target = req.target;
        r.headers.assign(req.headers.begin(), req.headers.end());
        r.body = req.body;
        r.peer = req.remote_addr;
        HttpResponse answer = api->Handle(r);
        res.status = answer.status;
        for (auto& [name, value] : answer.headers) res.set_header(name, value);
        if (answer.stream) {
            std::shared_ptr<EventStream> stream = std::move(answer.stream);
            res.set_chunked_content_provider(answer.contentType, [stream](size_t, httplib::DataSink& sink) {
                const std::string chunk = stream->Next(kKeepAliveMs);
                if (chunk.empty()) {
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), chunk.size());
            });
        } else {
            res.set_content(std::move(answer.body), answer.contentType);
        }
    };
    // Every path goes to one handler; nothing names a file.
    http->Get(".*", handler);
    http->Post(".*", handler);
    http->Put(".*", handler);
    http->Patch(".*", handler);
    http->Delete(".*", handler);
    http->Options(".*", handler);

    const std::string host = options.bind.empty() ? "0.0.0.0" : options.bind;
    int port = options.port;
    if (port == 0) {
        port = http->bind_to_any_port(host);
        if (port < 0) return fail("cannot bind " + host);
    } else if (!http->bind_to_port(host, port)) {
        return fail("cannot bind " + host + ":" + std::to_string(port));
    }
    http->WidenBacklog(128);
    std::lock_guard<std::mutex> lock(m.mutex);
    m.options = options;
    m.port = port;
    m.key = key;
    m.roomCode = roomCode;
    httplib::Server* server = http.get();
    m.http = std::move(http);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m.listenEnded = ended;
    m.thread = std::thread([server, ended] {
        server->listen_after_bind();
        *ended = true;
    });
    return true;
}

void RemoteServer::Stop() {
    Impl& m = *m_impl;
    std::unique_ptr<Listener> http;
    std::thread thread;
    std::function<void()> onStop;
    std::shared_ptr<std::atomic<bool>> ended;
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        ended = m.listenEnded;
        http = std::move(m.http);
        thread = std::move(m.thread);
        onStop = m.onStop;
        port = m.port;
        m.port = 0;
    }
    if (!http) return;
    m.api.Close();
    if (onStop) onStop();
    // A stop before the listener runs would be lost: wait for it to run.
    while (!http->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // No new connection once the listener is closed; then those there are end.
    http->stop();
    ShutDownConnections(port);
    if (thread.joinable()) thread.join();
}

bool RemoteServer::Running() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->http != nullptr;
}

int RemoteServer::Port() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->port;
}

std::string RemoteServer::Key() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->key;
}

std::string RemoteServer::RoomCode() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->roomCode;
}

std::vector<std::string> RemoteServer::Addresses() const {
    std::string bind;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        bind = m_impl->options.bind;
    }
    if (!bind.empty() && bind != "0.0.0.0") return {bind};
    std::vector<std::string> found, loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
            char text[INET_ADDRSTRLEN];
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
            (a->ifa_flags & IFF_LOOPBACK ? loopback : found).push_back(text);
        }
        freeifaddrs(list);
    }
    if (found.empty()) return loopback.empty() ? std::vector<std::string>{"127.0.0.1"} : loopback;
    return found;
}

std::string RemoteServer::JoinUrl(const std::string& address) const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return "http://" + address + ":" + std::to_string(m_impl->port) + "/?k=" + m_impl->key;
}

void RemoteServer::SetPin(const std::string& pin) { m_impl->api.SetPin(pin); }

void RemoteServer::Publish(Snapshot snapshot) { m_impl->api.Publish(std::move(snapshot)); }

void RemoteServer::PrepareBook(std::shared_ptr<const std::vector<Song>> songs) {
    m_impl->api.PrepareBook(std::move(songs));
}

void RemoteServer::SetOnStop(std::function<void()> onStop) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->onStop = std::move(onStop);
}

}  // namespace remote
