// The remote's request handling, called directly with a fake console and a
// clock the test moves: every route, the key, the PIN, each error and the
// limits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_console.h"
#include "remote/PinHash.h"
#include "remote/RemoteApi.h"

using nlohmann::json;
using remote_test::Cp;

namespace {

// The key the fixture configures: 32 characters, which the wrong-key cases vary by one character
// or by one in length.
const std::string kKey = "0123456789abcdef0123456789abcdef";
// The room code that /api/join trades for the key; it must be sent as JSON text, since the same
// digits as a JSON number are refused with 400.
const std::string kCode = "204817";
// The host PIN given to Configure in clear; AStoredPinIsCheckedByItsHash replaces it with its
// hashed form.
const std::string kPin = "4321";
// The inline style and script let the tests check that the served HTML links them as /page.css and
// /page.js instead of carrying them inline.
const std::string kPage =
    "<!doctype html><html><head><style>body{color:red}</style></head>"
    "<body><p>노래방</p><script>var x = 1;</script></body></html>";

// Each test gets a fresh console, API and clock; the clock is the field now, which only the test
// moves, so every rate limit behaves the same on every run.
class ApiTest : public ::testing::Test {
protected:
    int64_t now = 1000000;
    remote_test::FakeConsole console{remote_test::SmallBook()};
    // Declared after console because it is built from console.Sink(), and members are constructed
    // in declaration order; the clock lambda reads now through this, so moving now moves the API's
    // time.
    remote::RemoteApi api{console.Sink(), [this] { return now; }};

    ApiTest() {
        api.Configure(kKey, kCode, kPin, kPage);
        // PublishTo calls back at once, so the API holds a snapshot of the empty queue before the
        // first request; later snapshots arrive inside each console change.
        console.PublishTo([this](remote::Snapshot s) { api.Publish(std::move(s)); });
    }

    // Each call is 50 ms after the last, so that only the tests of the
    // limits meet them.
    remote::HttpResponse Call(const std::string& method, const std::string& target, const std::string& body = "",
                              std::vector<std::pair<std::string, std::string>> headers = {{"X-Sobrel-Key", kKey}},
                              const std::string& peer = "192.168.0.10") {
        now += 50;
        // The request is an aggregate of method, target, headers, body and peer address; the peer
        // is what the per-address limits count by.
        return api.Handle({method, target, std::move(headers), body, peer});
    }
    remote::HttpResponse Host(const std::string& method, const std::string& target, const std::string& body = "") {
        // Host calls come from the same default peer as Call, so they share its request allowance
        // and its count of wrong guesses.
        return Call(method, target, body, {{"X-Sobrel-Key", kKey}, {"X-Sobrel-Pin", kPin}});
    }
    // Throws if the body is not JSON, which fails the test; the error test parses without throwing
    // so that it can print the raw body.
    static json Body(const remote::HttpResponse& r) { return json::parse(r.body); }
    static std::string HeaderOf(const remote::HttpResponse& r, const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name) return v;
        // An absent header yields the empty string, which the cookie checks compare against.
        return "";
    }
    std::vector<std::string> Numbers(const json& songs) {
        std::vector<std::string> out;
        // Each number is read as text, so a JSON number here would throw instead of comparing.
        for (const json& s : songs) out.push_back(s["number"]);
        return out;
    }
};

TEST_F(ApiTest, PageIsServedToAnyoneAndKeepsTheKeyInACookie) {
    // Sent with no headers at all: the page and its two assets need no key.
    const remote::HttpResponse bare = Call("GET", "/", "", {});
    EXPECT_EQ(bare.status, 200);
    EXPECT_EQ(bare.contentType, "text/html; charset=utf-8");
    EXPECT_NE(bare.body.find("<link rel=\"stylesheet\" href=\"/page.css\">"), std::string::npos);
    EXPECT_NE(bare.body.find("<script src=\"/page.js\"></script>"), std::string::npos);
    EXPECT_EQ(bare.body.find("var x"), std::string::npos);  // no inline code for the policy to block
    EXPECT_EQ(HeaderOf(bare, "Set-Cookie"), "");

    // A right key in k sets a cookie for the whole site, sent on same-site requests only.
    const remote::HttpResponse keyed = Call("GET", "/?k=" + kKey, "", {});
    EXPECT_EQ(HeaderOf(keyed, "Set-Cookie"), "sobrel_key=" + kKey + "; Path=/; SameSite=Strict");
    // A key of the right length but the wrong value sets no cookie, so the cookie only ever holds
    // the configured key.
    EXPECT_EQ(HeaderOf(Call("GET", "/?k=" + std::string(32, '0'), "", {}), "Set-Cookie"), "");

    // The inline script and style come back as separate resources, without their tags.
    EXPECT_EQ(Call("GET", "/page.js", "", {}).body, "var x = 1;");
    EXPECT_EQ(Call("GET", "/page.css", "", {}).contentType, "text/css; charset=utf-8");
    EXPECT_EQ(Call("GET", "/page.css", "", {}).body, "body{color:red}");
}

TEST_F(ApiTest, CommonHeadersHoldThePolicy) {
    std::vector<std::string> names;
    // Each header is joined as name: value so the nosniff check is a single string match.
    for (const auto& [k, v] : remote::CommonHeaders()) names.push_back(k + ": " + v);
    EXPECT_NE(std::find(names.begin(), names.end(), "X-Content-Type-Options: nosniff"), names.end());
    bool csp = false;
    for (const auto& [k, v] : remote::CommonHeaders())
        if (k == "Content-Security-Policy") csp = v.rfind("default-src 'self'", 0) == 0;
    EXPECT_TRUE(csp);
}

TEST_F(ApiTest, EveryApiRouteRefusesAWrongOrMissingKey) {
    const struct {
        const char* method;
        const char* target;
        const char* body;
    } routes[] = {
        {"GET", "/api/songs?q=a", ""},           {"GET", "/api/queue", ""},
        {"POST", "/api/queue", R"({"number":"0001"})"}, {"DELETE", "/api/queue/1?singer=a", ""},
        {"GET", "/api/events", ""},              {"POST", "/api/control", R"({"action":"stop"})"},
        {"GET", "/api/host", ""},                {"GET", "/api/elsewhere", ""},
    };
    // One header set per way a key can be wrong: absent, last character off, one short, one long,
    // and the right key sent only as a cookie.
    const std::vector<std::vector<std::pair<std::string, std::string>>> wrong = {
        {},
        {{"X-Sobrel-Key", "0123456789abcdef0123456789abcdee"}},
        {{"X-Sobrel-Key", kKey.substr(0, 31)}},
        {{"X-Sobrel-Key", kKey + "0"}},
        {{"Cookie", "sobrel_key=" + kKey}},  // the cookie is the page's, not a pass for calls
    };
    for (const auto& r : routes) {
        for (size_t i = 0; i < wrong.size(); ++i) {
            SCOPED_TRACE(std::string(r.method) + " " + r.target + " #" + std::to_string(i));
            std::vector<std::pair<std::string, std::string>> headers = wrong[i];
            // The right PIN is added to each, so a 403 on a host route can only come from the key.
            headers.emplace_back("X-Sobrel-Pin", kPin);
            // Even the unknown route answers bad_key, so the key is checked before the route is
            // looked up.
            const remote::HttpResponse res = Call(r.method, r.target, r.body, headers);
            EXPECT_EQ(res.status, 403);
            EXPECT_EQ(Body(res)["code"], "bad_key");
        }
    }
    // A request refused for its key never reaches the console, not even as a refused command.
    EXPECT_EQ(console.CommandCount(), 0u);
    // The key may come as the query parameter k, as an event stream sends it.
    EXPECT_EQ(Call("GET", "/api/queue?k=" + kKey, "", {}).status, 200);
    // A k one character short fails like a short header.
    EXPECT_EQ(Call("GET", "/api/queue?k=" + kKey.substr(1), "", {}).status, 403);
}

TEST_F(ApiTest, SearchFindsByNumberTextAndInitialsInPages) {
    const struct {
        const char* query;
        std::vector<std::string> numbers;
        // The count of all matches, whatever the offset and limit.
        int total;
    } cases[] = {
        {"", {"0001", "0002", "0003", "0042", "0120", "1200"}, 6},
        {"%E3%85%87%E3%84%B9%E3%84%B9", {"0001"}, 1},            // ㅇㄹㄹ
        {"%E3%84%B1%E3%85%82", {"0003"}, 1},                      // ㄱㅂ finds 꽃밭에서
        {"%EC%82%AC%EB%9E%91", {"0042"}, 1},                      // 사랑
        {"12", {"1200"}, 1},                                      // number prefix, and the title
        {"004", {"0042"}, 1},
        {"beat", {"0120"}, 1},                                    // the singer, case ignored
        {"+%EB%B0%B0+", {"0002"}, 1},                              // " 배 ", trimmed
        {"&offset=2&limit=2", {"0003", "0042"}, 6},
        {"&offset=6", {}, 6},
        {"zzz", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Each query is appended after q=, so the paging cases leave q empty and page through the
        // whole book of six.
        const remote::HttpResponse res = Call("GET", std::string("/api/songs?q=") + c.query);
        ASSERT_EQ(res.status, 200);
        const json body = Body(res);
        EXPECT_EQ(Numbers(body["songs"]), c.numbers);
        // The offset=6 case gives an empty page with total still 6: paging past the end is no
        // error.
        EXPECT_EQ(body["total"], c.total);
    }
    const json first = Body(Call("GET", "/api/songs?q=0001"))["songs"][0];
    // Numbers come back zero-padded to four digits, titles and singers in UTF-8, though the book
    // holds CP949 text.
    EXPECT_EQ(first, (json{{"number", "0001"}, {"title", "아리랑"}, {"singer", "민요"}, {"kind", "MPK"}}));
}

TEST_F(ApiTest, GuestsReserveAndCancelTheirOwn) {
    remote::HttpResponse res = Call("POST", "/api/queue", R"({"number":"0001","singer":"민수"})");
    EXPECT_EQ(res.status, 201);
    // The number may also be a JSON integer, 3 here reserving 0003, and front:false needs no PIN.
    EXPECT_EQ(Call("POST", "/api/queue", R"({"number":3,"singer":"지영","front":false})").status, 201);
    // A keypad reservation with no singer, later shown with an empty singer and owned by no guest.
    console.ReserveAtConsole(42);
    ASSERT_EQ(console.Queue().size(), 3u);
    // The console receives the singer in CP949, the book's encoding.
    EXPECT_EQ(console.Queue()[0].singer, Cp("민수"));

    const json state = Body(Call("GET", "/api/queue"));
    // capacity mirrors the fake console's kCapacity of 10.
    EXPECT_EQ(state["capacity"], 10);
    // Positions in the state are 1-based: position 1 is the console queue's first entry.
    EXPECT_EQ(state["queue"][0], (json{{"position", 1}, {"number", "0001"}, {"title", "아리랑"}, {"singer", "민수"}}));
    EXPECT_EQ(state["queue"][2]["singer"], "");
    // Nothing has been skipped to, so the fake publishes no playing song and the API sends null.
    EXPECT_TRUE(state["playing"].is_null());

    // 민수 cannot take 지영's place, nor one keyed at the console.
    EXPECT_EQ(Body(Call("DELETE", "/api/queue/2?singer=%EB%AF%BC%EC%88%98")).value("code", ""), "not_yours");
    EXPECT_EQ(Body(Call("DELETE", "/api/queue/3?singer=%EB%AF%BC%EC%88%98")).value("code", ""), "not_yours");
    // With matching number and singer, place 1 is removed; the URL's 1-based place maps to the
    // console's index 0.
    EXPECT_EQ(Call("DELETE", "/api/queue/1?number=0001&singer=%EB%AF%BC%EC%88%98").status, 200);
    ASSERT_EQ(console.Queue().size(), 2u);
    // The queue was 0001, 0003, 0042; removing place 1 moves 0003 to the front.
    EXPECT_EQ(console.Queue()[0].number, 3);
}

TEST_F(ApiTest, HostReservesFirstRemovesAnyAndRunsTheTransport) {
    console.ReserveAtConsole(1);
    // Putting a song first is a host act even on an otherwise valid guest call.
    EXPECT_EQ(Body(Call("POST", "/api/queue", R"({"number":"0042","front":true})")).value("code", ""), "need_pin");
    EXPECT_EQ(Host("POST", "/api/queue", R"({"number":"0042","front":true})").status, 201);
    EXPECT_EQ(console.Queue()[0].number, 42);
    // The host removes place 2 naming neither singer nor number, which a guest would be refused as
    // not_yours.
    EXPECT_EQ(Host("DELETE", "/api/queue/2").status, 200);
    EXPECT_EQ(console.Queue().size(), 1u);
    // With the right key and PIN the host check answers 200.
    EXPECT_EQ(Host("GET", "/api/host").status, 200);

    const char* actions[] = {"stop", "skip", "volume+", "volume-", "key+", "key-", "tempo+", "tempo-"};
    for (const char* a : actions)
        EXPECT_EQ(Host("POST", "/api/control", json{{"action", a}}.dump()).status, 200) << a;
    const std::vector<remote::Action> expected = {
        remote::Action::Stop,  remote::Action::Skip,    remote::Action::VolumeUp, remote::Action::VolumeDown,
        remote::Action::KeyUp, remote::Action::KeyDown, remote::Action::TempoUp,  remote::Action::TempoDown};
    EXPECT_EQ(console.Actions(), expected);
    // The skip started the oldest reservation: the state says so.
    const json playing = Body(Call("GET", "/api/queue"))["playing"];
    // The queue went 0001, then 0042 in front of it, then place 2 was removed, leaving only 0042
    // for skip to move to playing.
    EXPECT_EQ(playing["number"], "0042");
    // 61000 is the fixed position the fake publishes for whatever is playing.
    EXPECT_EQ(playing["positionMs"], 61000);
}

// The console hands the server the PIN's stored form, never the PIN.
TEST_F(ApiTest, AStoredPinIsCheckedByItsHash) {
    // SetPin takes the stored form as settings keep it; a salt of 32 hex characters and 50
    // iterations keep the hashing quick.
    api.SetPin(remote::HashPin(kPin, std::string(32, 'a'), 50));
    EXPECT_EQ(Host("GET", "/api/host").status, 200);
    // A wrong PIN is refused when checked against the hash.
    EXPECT_EQ(Call("GET", "/api/host", "", {{"X-Sobrel-Key", kKey}, {"X-Sobrel-Pin", "1234"}}).status, 403);
    // The stored form itself is no PIN.
    EXPECT_EQ(Call("GET", "/api/host", "", {{"X-Sobrel-Key", kKey}, {"X-Sobrel-Pin", remote::HashPin(kPin, std::string(32, 'a'), 50)}})
                  .status,
              403);
}

TEST_F(ApiTest, HostCallsBeforeAnyPinIsSetAreRefusedWithTheirOwnReason) {
    // The empty string leaves the API with no PIN at all.
    api.SetPin("");
    for (int i = 0; i < 8; ++i) {  // more than the wrong guesses allowed: none is counted
        const remote::HttpResponse res = Host("POST", "/api/control", R"({"action":"skip"})");
        EXPECT_EQ(res.status, 403);
        // no_pin, not need_pin: a PIN was sent, but there is none to compare it with.
        EXPECT_EQ(Body(res).value("code", ""), "no_pin");
    }
    // The readable error is Korean text for the page to show; the test matches a fragment of it.
    EXPECT_NE(Body(Host("GET", "/api/host")).value("error", "").find("정해지지 않았습니다"), std::string::npos);
    // A guest's call needs no PIN and goes on as before.
    EXPECT_EQ(Call("POST", "/api/queue", R"({"number":"0001","singer":"민수"})").status, 201);
    // None of the eight skips reached the console.
    EXPECT_TRUE(console.Actions().empty());
}

// One refused request: whether it goes through Host, and the status and code expected.
struct ErrorCase {
    const char* name;
    const char* method;
    std::string target;
    std::string body;
    bool host;
    int status;
    const char* code;
};

TEST_F(ApiTest, EachErrorHasItsStatusAndReason) {
    console.ReserveAtConsole(1);  // 민수 has no place 1: it was keyed at the console
    // The no-name case shows that a missing singer does not match the console entry's empty
    // singer; the two removal cases marked host send the PIN, so their refusal comes from the
    // number.
    const ErrorCase cases[] = {
        {"not JSON", "POST", "/api/queue", "{number:1", false, 400, "bad_json"},
        {"not an object", "POST", "/api/queue", "[\"0001\"]", false, 400, "bad_json"},
        {"no number", "POST", "/api/queue", "{}", false, 400, "bad_number"},
        {"short number", "POST", "/api/queue", R"({"number":"1"})", false, 400, "bad_number"},
        {"letters", "POST", "/api/queue", R"({"number":"00a1"})", false, 400, "bad_number"},
        {"too large", "POST", "/api/queue", R"({"number":10000})", false, 400, "bad_number"},
        {"negative", "POST", "/api/queue", R"({"number":-1})", false, 400, "bad_number"},
        {"unknown number", "POST", "/api/queue", R"({"number":"0999"})", false, 404, "no_song"},
        {"singer not text", "POST", "/api/queue", R"({"number":"0001","singer":5})", false, 400, "bad_singer"},
        {"singer too long", "POST", "/api/queue", json{{"number", "0001"}, {"singer", std::string(21, 'a')}}.dump(),
         false, 400, "bad_singer"},
        {"singer with a control", "POST", "/api/queue", R"({"number":"0001","singer":"a\u0007"})", false, 400,
         "bad_singer"},
        {"front not a flag", "POST", "/api/queue", R"({"number":"0001","front":"yes"})", false, 400, "bad_front"},
        {"front without PIN", "POST", "/api/queue", R"({"number":"0001","front":true})", false, 403, "need_pin"},
        {"place 0", "DELETE", "/api/queue/0?singer=a", "", false, 400, "bad_position"},
        {"place not a number", "DELETE", "/api/queue/x?singer=a", "", false, 400, "bad_position"},
        {"place past the queue", "DELETE", "/api/queue/5?singer=a", "", false, 404, "no_entry"},
        {"no name", "DELETE", "/api/queue/1", "", false, 403, "not_yours"},
        {"someone else's", "DELETE", "/api/queue/1?singer=%EB%AF%BC%EC%88%98", "", false, 403, "not_yours"},
        {"number moved on", "DELETE", "/api/queue/1?number=0003", "", true, 409, "changed"},
        {"bad number to remove", "DELETE", "/api/queue/1?number=3", "", true, 400, "bad_number"},
        {"control without PIN", "POST", "/api/control", R"({"action":"stop"})", false, 403, "need_pin"},
        {"unknown action", "POST", "/api/control", R"({"action":"dance"})", true, 400, "bad_action"},
        {"action not text", "POST", "/api/control", R"({"action":1})", true, 400, "bad_action"},
        {"host check without PIN", "GET", "/api/host", "", false, 403, "need_pin"},
        {"limit 0", "GET", "/api/songs?limit=0", "", false, 400, "bad_query"},
        {"limit 51", "GET", "/api/songs?limit=51", "", false, 400, "bad_query"},
        {"negative offset", "GET", "/api/songs?offset=-1", "", false, 400, "bad_query"},
        {"long search", "GET", "/api/songs?q=" + std::string(101, 'a'), "", false, 400, "bad_query"},
        {"unknown route", "GET", "/api/nothing", "", false, 404, "not_found"},
        {"a file's name", "GET", "/etc/passwd", "", false, 404, "not_found"},
        {"climbing out", "GET", "/../data/%EB%B3%B4%EB%93%9C.bmp", "", false, 404, "not_found"},
        {"wrong method", "PUT", "/api/queue", "{}", false, 405, "method"},
        {"posting the page", "POST", "/", "", false, 405, "method"},
        {"body over 4 KiB", "POST", "/api/queue", std::string(4097, ' '), false, 413, "too_large"},
        {"long address", "GET", "/api/songs?q=" + std::string(2040, 'a'), "", false, 413, "too_long"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const remote::HttpResponse res = c.host ? Host(c.method, c.target, c.body) : Call(c.method, c.target, c.body);
        EXPECT_EQ(res.status, c.status);
        // Every error, whatever its cause, is JSON with a code and a non-empty message.
        EXPECT_EQ(res.contentType, "application/json; charset=utf-8");
        // The non-throwing parse returns a discarded value on bad input, which fails is_object and
        // prints the raw body.
        const json body = json::parse(res.body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << res.body;
        EXPECT_EQ(body.value("code", ""), c.code);
        EXPECT_FALSE(body.value("error", "").empty());
    }
    // The queue still holds only the keypad entry, and no action was applied.
    EXPECT_EQ(console.Queue().size(), 1u);
    EXPECT_EQ(console.Actions().size(), 0u);
}

TEST_F(ApiTest, FullQueueAndSilentConsoleAreToldToThePhone) {
    // Ten reservations fill the fake's queue of ten.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Call("POST", "/api/queue", R"({"number":"0002"})").status, 201);
    const remote::HttpResponse full = Call("POST", "/api/queue", R"({"number":"0003"})");
    EXPECT_EQ(full.status, 409);
    // The console's QueueFull answer becomes 409 with code queue_full.
    EXPECT_EQ(Body(full)["code"], "queue_full");

    // A second API whose sink answers every command with Unavailable; it shares the fixture's
    // clock.
    remote::RemoteApi silent([](const remote::Command&) { return remote::Outcome::Unavailable; }, [this] { return now; });
    silent.Configure(kKey, kCode, kPin, kPage);
    const remote::HttpResponse res = silent.Handle({"POST", "/api/queue", {{"X-Sobrel-Key", kKey}}, R"({"number":"0001"})", "p"});
    EXPECT_EQ(res.status, 503);
    // Unavailable from the sink becomes 503.
    EXPECT_EQ(Body(res)["code"], "unavailable");
}

TEST_F(ApiTest, RoomCodeGivesTheKey) {
    // Join needs no key: the code is how a phone gets one.
    const remote::HttpResponse wrong = Call("POST", "/api/join", R"({"code":"000000"})", {});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(Body(wrong)["code"], "bad_code");
    // The right digits as a JSON number are refused with 400 rather than 403, so the type is
    // checked first.
    EXPECT_EQ(Call("POST", "/api/join", R"({"code":204817})", {}).status, 400);
    const remote::HttpResponse right = Call("POST", "/api/join", R"({"code":"204817"})", {});
    EXPECT_EQ(right.status, 200);
    EXPECT_EQ(Body(right)["key"], kKey);
    // The key also comes back as a cookie, restricted as on the page.
    EXPECT_NE(HeaderOf(right, "Set-Cookie").find("SameSite=Strict"), std::string::npos);
}

TEST_F(ApiTest, RequestsPerAddressAreLimited) {
    // Calls Handle directly without moving the clock, so each burst is many requests at a single
    // instant.
    auto at = [&](const std::string& peer) { return api.Handle({"GET", "/api/queue", {{"X-Sobrel-Key", kKey}}, "", peer}).status; };
    now += 10000;
    // Twenty requests at one instant are allowed; the twenty-first is refused with 429.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(at("10.0.0.1"), 200) << i;
    EXPECT_EQ(at("10.0.0.1"), 429);
    EXPECT_EQ(at("10.0.0.2"), 200);  // another phone
    now += 100;                      // two requests' worth
    // 100 ms buys exactly two requests, one per 50 ms, so the third is refused again.
    EXPECT_EQ(at("10.0.0.1"), 200);
    EXPECT_EQ(at("10.0.0.1"), 200);
    EXPECT_EQ(at("10.0.0.1"), 429);
    // One second restores all twenty.
    now += 1000;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(at("10.0.0.1"), 200) << i;
}

TEST_F(ApiTest, EventStreamsPerAddressAndInAllAreLimited) {
    // Holding the pointers keeps the streams open; the limits count only live streams.
    std::vector<std::shared_ptr<remote::EventStream>> open;
    // Eight open streams from one address are allowed.
    for (int i = 0; i < 8; ++i) {
        remote::HttpResponse res = Call("GET", "/api/events?k=" + kKey, "", {}, "10.0.0.1");
        ASSERT_EQ(res.status, 200);
        ASSERT_TRUE(res.stream);
        EXPECT_EQ(res.contentType, "text/event-stream");
        open.push_back(res.stream);
    }
    remote::HttpResponse ninth = Call("GET", "/api/events?k=" + kKey, "", {}, "10.0.0.1");
    EXPECT_EQ(ninth.status, 429);
    EXPECT_FALSE(ninth.stream);
    open.pop_back();  // a phone closed one
    EXPECT_EQ(Call("GET", "/api/events?k=" + kKey, "", {}, "10.0.0.1").status, 200);  // and dropped at once

    for (int i = 0; open.size() < 64; ++i) {
        remote::HttpResponse res = Call("GET", "/api/events?k=" + kKey, "", {}, "10.1.0." + std::to_string(i / 8));
        ASSERT_EQ(res.status, 200) << open.size();
        open.push_back(res.stream);
    }
    remote::HttpResponse busy = Call("GET", "/api/events?k=" + kKey, "", {}, "10.2.0.1");
    // A 65th stream from a fresh address is refused with 503 busy, not 429: the server is full,
    // not this phone.
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(Body(busy)["code"], "busy");
}

TEST_F(ApiTest, WrongRoomCodesAndPinsAreGuessesThatRunOut) {
    // Five wrong room codes from one address are each refused with 403.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Call("POST", "/api/join", R"({"code":"111111"})", {}).status, 403) << i;
    // Out of guesses: even the right code waits.
    EXPECT_EQ(Call("POST", "/api/join", R"({"code":"204817"})", {}).status, 429);
    // The PIN check from the same address is refused too, so room codes and PINs draw on one count
    // of wrong guesses.
    EXPECT_EQ(Host("GET", "/api/host").status, 429);
    // Another phone still joins.
    EXPECT_EQ(Call("POST", "/api/join", R"({"code":"204817"})", {}, "192.168.0.11").status, 200);
    // Twelve seconds later the address may try again, and the right code works.
    now += 12000;
    EXPECT_EQ(Call("POST", "/api/join", R"({"code":"204817"})", {}).status, 200);

    const std::vector<std::pair<std::string, std::string>> wrongPin = {{"X-Sobrel-Key", kKey}, {"X-Sobrel-Pin", "0000"}};
    // A fresh address spends its five guesses on wrong PINs.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Call("GET", "/api/host", "", wrongPin, "192.168.0.12").status, 403) << i;
    EXPECT_EQ(Call("GET", "/api/host", "", {{"X-Sobrel-Key", kKey}, {"X-Sobrel-Pin", kPin}}, "192.168.0.12").status, 429);
}

TEST_F(ApiTest, NoPinSetMeansNoHost) {
    api.SetPin("");
    // An empty PIN header does not match an empty PIN: with none set there is no host.
    EXPECT_EQ(Call("GET", "/api/host", "", {{"X-Sobrel-Key", kKey}, {"X-Sobrel-Pin", ""}}).status, 403);
}

TEST_F(ApiTest, EventStreamSendsTheStateThenEveryChange) {
    remote::HttpResponse res = Call("GET", "/api/events?k=" + kKey, "", {});
    ASSERT_TRUE(res.stream);
    // Next(0) waits no time: the first read is the retry hint and the full current state.
    const std::string first = res.stream->Next(0);
    EXPECT_EQ(first.rfind("retry: 3000\nevent: state\ndata: {", 0), 0u) << first;
    // With no change pending, Next(0) yields a keep-alive comment.
    EXPECT_EQ(res.stream->Next(0), ": still here\n\n");
    console.ReserveAtConsole(42);
    // The console change publishes a snapshot, which the stream sends as a state event.
    const std::string change = res.stream->Next(0);
    ASSERT_EQ(change.rfind("event: state\ndata: ", 0), 0u) << change;
    ASSERT_EQ(change.substr(change.size() - 2), "\n\n");
    // 19 skips the event and data prefixes, and 21 also drops the closing blank line, leaving only
    // the JSON.
    const json state = json::parse(change.substr(19, change.size() - 21));
    EXPECT_EQ(state["queue"][0]["number"], "0042");
    api.Close();
    // After Close, even a 60-second wait returns the empty string, which ends the stream.
    EXPECT_EQ(res.stream->Next(60000), "");
}

TEST(SameSecret, DependsOnEveryCharacterAndTheLength) {
    EXPECT_TRUE(remote::SameSecret("abcd", "abcd"));
    EXPECT_FALSE(remote::SameSecret("abce", "abcd"));
    EXPECT_FALSE(remote::SameSecret("bbcd", "abcd"));
    EXPECT_FALSE(remote::SameSecret("abc", "abcd"));
    EXPECT_FALSE(remote::SameSecret(std::string("abcd\0", 5), "abcd"));
    EXPECT_FALSE(remote::SameSecret("", ""));  // no secret set: nothing matches
}

}  // namespace
