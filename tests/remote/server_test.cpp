// The remote over a loopback socket: the answers as a phone receives them,
// the event stream, the library's own refusals, bad connections, and Stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "fake_console.h"
#include "remote/CommandExchange.h"
#include "remote/RemoteServer.h"

using nlohmann::json;

namespace {

// Start fails with "cannot read the page" if this file is missing, so every test here needs the
// runtime directory.
const std::string kPage = SOBREL_RUNTIME_DIR "/data/remote.html";

// Each test gets a fresh console and a server on a loopback port the kernel picks, and a client
// that already carries the session key.
class ServerTest : public ::testing::Test {
protected:
    remote_test::FakeConsole console{remote_test::SmallBook()};
    // console is declared before server, so it is built first and destroyed last, and the server's
    // sink never outlives it.
    remote::RemoteServer server{console.Sink()};
    std::unique_ptr<httplib::Client> client;

    void SetUp() override {
        remote::Options o;
        o.bind = "127.0.0.1";
        // Port 0 lets the kernel choose a free port; Port() reads the chosen one back for the
        // clients.
        o.port = 0;
        o.pin = "4321";
        o.pagePath = kPage;
        std::string error;
        ASSERT_TRUE(server.Start(o, &error)) << error;
        // Snapshots published by the console from here on reach the server, which feeds them to
        // the event stream.
        console.PublishTo([this](remote::Snapshot s) { server.Publish(std::move(s)); });
        client = std::make_unique<httplib::Client>("127.0.0.1", server.Port());
        // Without this header the API answers 403, as the stranger client in EveryRouteOverTheWire
        // shows.
        client->set_default_headers({{"X-Sobrel-Key", server.Key()}});
    }
    // Some tests call Stop themselves, so this also exercises a second Stop.
    void TearDown() override { server.Stop(); }
};

// A bare TCP socket lets tests send bytes and half-requests that httplib would never produce; it
// returns -1 when the connection fails.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// This returns only at end of file or on an error, so the call blocks until the server closes the
// connection.
std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

TEST_F(ServerTest, AnswersCarryThePolicyHeaders) {
    // Static files, an API route, an unknown API route and a missing file must all carry the same
    // policy headers.
    for (const char* path : {"/", "/page.js", "/api/queue", "/api/nothing", "/favicon.ico"}) {
        SCOPED_TRACE(path);
        auto res = client->Get(path);
        ASSERT_TRUE(res);
        // rfind with position 0 tests for a prefix, so extra directives after default-src are
        // allowed.
        EXPECT_EQ(res->get_header_value("Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    }
}

TEST_F(ServerTest, EveryRouteOverTheWire) {
    EXPECT_EQ(client->Get("/")->status, 200);
    auto songs = client->Get("/api/songs?q=%E3%85%87%E3%84%B9%E3%84%B9&limit=5");
    ASSERT_EQ(songs->status, 200);
    EXPECT_EQ(json::parse(songs->body)["songs"][0]["title"], "아리랑");
    // A new reservation answers 201, and the number is sent as a zero-padded string.
    EXPECT_EQ(client->Post("/api/queue", R"({"number":"0001","singer":"민수","front":false})", "application/json")->status, 201);
    EXPECT_EQ(json::parse(client->Get("/api/queue")->body)["queue"][0]["singer"], "민수");
    // The entry is named by its position and again by the number and singer in the query.
    EXPECT_EQ(client->Delete("/api/queue/1?number=0001&singer=%EB%AF%BC%EC%88%98")->status, 200);
    // A control action needs the PIN header as well as the key: 403 without it, 200 with "4321".
    EXPECT_EQ(client->Post("/api/control", R"({"action":"skip"})", "application/json")->status, 403);
    EXPECT_EQ(client->Post("/api/control", {{"X-Sobrel-Pin", "4321"}}, R"({"action":"skip"})", "application/json")->status, 200);
    // The room code alone is enough to be handed the key, which is how a phone without the join
    // address gets in.
    auto join = client->Post("/api/join", json{{"code", server.RoomCode()}}.dump(), "application/json");
    EXPECT_EQ(json::parse(join->body)["key"], server.Key());
    httplib::Client stranger("127.0.0.1", server.Port());
    EXPECT_EQ(stranger.Get("/api/queue")->status, 403);
}

TEST_F(ServerTest, OversizedRequestsGetAReasonInJson) {
    // The body limit is under 5000 bytes. Query strings of 3000 and 9000 characters fall under two
    // different URL limits: 413 for the first and 414 for the second, both with code too_long.
    auto big = client->Post("/api/queue", std::string(5000, 'x'), "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    EXPECT_EQ(json::parse(big->body)["code"], "too_large");
    auto longUrl = client->Get("/api/songs?q=" + std::string(3000, 'a'));
    EXPECT_EQ(longUrl->status, 413);
    EXPECT_EQ(json::parse(longUrl->body)["code"], "too_long");
    auto hugeUrl = client->Get("/api/songs?q=" + std::string(9000, 'a'));
    ASSERT_TRUE(hugeUrl);
    EXPECT_EQ(hugeUrl->status, 414);
    EXPECT_EQ(json::parse(hugeUrl->body)["code"], "too_long");
}

TEST_F(ServerTest, KeyAndRoomCodeAreNewAtEveryStart) {
    const std::string key = server.Key(), code = server.RoomCode();
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(code.size(), 6u);
    // Bound to loopback, the server reports just that one address.
    EXPECT_EQ(server.Addresses(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(server.JoinUrl("127.0.0.1"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/?k=" + key);
    // The restart uses options without a PIN, on the same server object.
    server.Stop();
    remote::Options o;
    o.bind = "127.0.0.1";
    o.port = 0;
    o.pagePath = kPage;
    ASSERT_TRUE(server.Start(o));
    EXPECT_NE(server.Key(), key);
    httplib::Client old("127.0.0.1", server.Port());
    old.set_default_headers({{"X-Sobrel-Key", key}});
    // The key from the previous start is refused, so a phone from an earlier session must join
    // again.
    EXPECT_EQ(old.Get("/api/queue")->status, 403);
}

TEST_F(ServerTest, StartFailsWithAReason) {
    remote::RemoteServer other(console.Sink());
    remote::Options o;
    o.bind = "127.0.0.1";
    // The fixture's own server holds this port, so binding has to fail.
    o.port = server.Port();  // taken
    o.pagePath = kPage;
    std::string error;
    EXPECT_FALSE(other.Start(o, &error));
    EXPECT_NE(error.find("cannot bind"), std::string::npos);
    EXPECT_FALSE(other.Running());
    o.port = 0;
    // The same object is reused after a failed Start, to check the second reason.
    o.pagePath = "/nonexistent/remote.html";
    EXPECT_FALSE(other.Start(o, &error));
    EXPECT_NE(error.find("cannot read the page"), std::string::npos);
}

// Reads an event stream on a thread of its own; a change at the console
// comes as an event without waiting for the stream's keep-alive comment.
TEST_F(ServerTest, EventsFollowTheConsoleAndStopEndsThem) {
    // The reader thread appends each chunk under the mutex and notifies, and sets ended once Get
    // returns.
    std::mutex mutex;
    std::condition_variable arrived;
    std::string received;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        httplib::Client c("127.0.0.1", server.Port());
        // The 60-second read timeout is far longer than the test's waits, so the stream can only
        // end early through Stop.
        c.set_read_timeout(60, 0);
        c.Get(("/api/events?k=" + server.Key()).c_str(), [&](const char* data, size_t n) {
            std::lock_guard<std::mutex> lock(mutex);
            received.append(data, n);
            arrived.notify_all();
            return true;
        });
        ended = true;
    });
    auto waitFor = [&](const std::string& text) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked again after each wakeup, so at most 10 seconds pass before the
        // wait gives up.
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return received.find(text) != std::string::npos; });
    };
    ASSERT_TRUE(waitFor("event: state"));
    console.ReserveAtConsole(42);
    // A reservation made at the console reaches the phone with its number zero-padded to four
    // digits.
    EXPECT_TRUE(waitFor("\"number\":\"0042\""));
    EXPECT_EQ(received.find(": still here"), std::string::npos);  // it came as a change, not at a keep-alive
    // Stop has to end the open stream; otherwise Get never returns and join hangs.
    server.Stop();
    reader.join();
    EXPECT_TRUE(ended);
}

TEST_F(ServerTest, GarbageAndHalfOpenConnectionsDoNotStopTheOthers) {
    // A connection that sends bytes which are not HTTP must get a 400 and be closed, as ReadAll's
    // return shows.
    const int garbage = Connect(server.Port());
    ASSERT_GE(garbage, 0);
    const char junk[] = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 not http at all\r\n\r\n";
    ASSERT_GT(write(garbage, junk, sizeof junk - 1), 0);
    const std::string answer = ReadAll(garbage);
    close(garbage);
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;

    const int half = Connect(server.Port());
    ASSERT_GE(half, 0);
    // Content-Length promises 100 bytes but only a few are sent, so the server waits for the rest.
    const char start[] = "POST /api/queue HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"num";
    ASSERT_GT(write(half, start, sizeof start - 1), 0);
    // A connection that sends nothing at all.
    const int idle = Connect(server.Port());  // connects and says nothing
    ASSERT_GE(idle, 0);

    // A normal request is served while the half-sent and the idle connections are both still open.
    EXPECT_EQ(client->Get("/api/queue")->status, 200);
    // The half-sent request times out and is closed, without a reservation.
    const std::string dropped = ReadAll(half);
    EXPECT_EQ(dropped.find("201"), std::string::npos);
    // The idle connection is closed without a single byte of answer.
    EXPECT_EQ(ReadAll(idle), "");
    close(half);
    close(idle);
    // The queue is empty, so the cut-off POST never reached the console.
    EXPECT_EQ(console.Queue().size(), 0u);
}

TEST(ServerStop, LetsGoOfACommandWaitingForTheConsole) {
    std::atomic<int> woken{0};
    // The one-hour wait means the phone's request cannot end by timing out; only Close can let it
    // go.
    remote::CommandExchange exchange([&] { ++woken; }, std::chrono::hours(1));
    remote::RemoteServer server(exchange.Sink());
    // Stop calls this hook, which closes the exchange and releases the waiting command.
    server.SetOnStop([&] { exchange.Close(); });
    remote::Options o;
    o.bind = "127.0.0.1";
    o.port = 0;
    o.pagePath = kPage;
    ASSERT_TRUE(server.Start(o));
    std::atomic<int> status{0};
    std::thread phone([&] {
        httplib::Client c("127.0.0.1", server.Port());
        c.set_read_timeout(60, 0);
        c.set_default_headers({{"X-Sobrel-Key", server.Key()}});
        auto res = c.Post("/api/queue", R"({"number":"0001"})", "application/json");
        status = res ? res->status : -1;
    });
    while (woken == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.Stop();  // as the console would, on its own thread, never serving
    phone.join();
    // The phone gets 503 when Close releases the command, or no answer at all (-1) if the
    // connection is dropped.
    EXPECT_TRUE(status == 503 || status == -1) << status;
}

}  // namespace
