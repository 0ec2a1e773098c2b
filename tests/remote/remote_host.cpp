// A stand-in player for the browser tests: the remote server on a loopback
// port with a fake console over a fixed song book. It prints one JSON line
// (the join address, the room code, the PIN and where the QR code's PNG is),
// then a line for every transport action a phone sends ("action skip"), and
// takes commands on its standard input: "reserve NNNN" reserves at the
// console, "quit" (or the end of input) stops.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "fake_console.h"
#include "remote/QrCode.h"
#include "remote/RemoteServer.h"

namespace {

const char* ActionName(remote::Action a) {
    switch (a) {
        case remote::Action::Stop: return "stop";
        case remote::Action::Skip: return "skip";
        case remote::Action::VolumeUp: return "volume+";
        case remote::Action::VolumeDown: return "volume-";
        case remote::Action::KeyUp: return "key+";
        case remote::Action::KeyDown: return "key-";
        case remote::Action::TempoUp: return "tempo+";
        case remote::Action::TempoDown: return "tempo-";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: remote_host PAGE.html QR.png\n");
        return 2;
    }
    std::vector<std::pair<int, std::pair<const char*, const char*>>> songs = {
        {1, {"아리랑", "민요"}},           {2, {"떠나가는 배", "정태춘"}}, {3, {"꽃밭에서", "조관우"}},
        {42, {"옛사랑", "이문세"}},         {120, {"Yesterday", "Beatles"}}, {777, {"어머나", "장윤정"}},
        {1004, {"아름다운 강산", "이선희"}}, {2002, {"아파트", "윤수일"}},
    };
    // Enough songs for several pages of results.
    static std::vector<std::string> names;
    for (int i = 0; i < 45; ++i) names.push_back("사랑 노래 " + std::to_string(i + 1));
    for (int i = 0; i < 45; ++i) songs.push_back({3000 + i, {names[size_t(i)].c_str(), "여러 가수"}});
    remote_test::FakeConsole console(remote_test::Book(songs));

    std::mutex out;
    remote::RemoteServer server([&](const remote::Command& c) {
        const remote::Outcome o = console.Apply(c);
        if (c.kind == remote::Command::Kind::Control && o == remote::Outcome::Accepted) {
            std::lock_guard<std::mutex> lock(out);
            std::cout << "action " << ActionName(c.action) << std::endl;
        }
        return o;
    });
    remote::Options o;
    o.bind = "127.0.0.1";
    o.port = 0;
    o.pin = "4321";
    o.pagePath = argv[1];
    std::string error;
    if (!server.Start(o, &error)) {
        std::fprintf(stderr, "remote_host: %s\n", error.c_str());
        return 1;
    }
    console.PublishTo([&](remote::Snapshot s) { server.Publish(std::move(s)); });
    const std::string url = server.JoinUrl("127.0.0.1");
    const remote::QrMatrix qr = remote::EncodeQr(url);
    std::ofstream(argv[2], std::ios::binary) << remote::QrPng(remote::RenderQr(qr, 4));
    {
        std::lock_guard<std::mutex> lock(out);
        std::cout << nlohmann::json{{"url", url}, {"code", server.RoomCode()}, {"pin", "4321"}, {"qr", argv[2]}}.dump()
                  << std::endl;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        if (line.rfind("reserve ", 0) == 0) {
            const bool ok = console.ReserveAtConsole(std::stoi(line.substr(8)));
            std::lock_guard<std::mutex> lock(out);
            std::cout << (ok ? "reserved" : "refused") << std::endl;
        }
    }
    server.Stop();
    return 0;
}
