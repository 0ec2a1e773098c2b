// mpktool: command-line access to the song library, lyrics, pictures and
// sound of the karaoke player.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "platform/codepage.h"

namespace mpktool {
namespace {

std::vector<const Command*>& Registry() {
    static std::vector<const Command*> commands;
    return commands;
}

int Usage() {
    std::fprintf(stderr, "usage: mpktool COMMAND ARGS...\n");
    for (const Command* c : Registry()) std::fprintf(stderr, "  mpktool %s %s\n      %s\n", c->name, c->usage, c->summary);
    return 2;
}

}  // namespace

Command::Command(const char* n, const char* u, const char* s, Run r) : name(n), usage(u), summary(s), run(r) {
    Registry().push_back(this);
}

bool ToCp949(const char* utf8, std::string& cp949) {
    cp949 = platform::Utf8ToCp949(utf8);
    return platform::Cp949ToUtf8(cp949) == utf8;
}

int Fail(const char* cp949Message) {
    std::fprintf(stderr, "mpktool: %s\n", platform::Cp949ToUtf8(cp949Message).c_str());
    return 1;
}

}  // namespace mpktool

int main(int argc, char** argv) {
    if (argc < 2) return mpktool::Usage();
    for (const mpktool::Command* c : mpktool::Registry())
        if (std::strcmp(c->name, argv[1]) == 0) return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "mpktool: unknown command '%s'\n", argv[1]);
    return mpktool::Usage();
}
