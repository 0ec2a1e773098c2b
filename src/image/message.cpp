/*
 * Routes image-library messages through one file-level sink pointer. Passing null to
 * SetMessageSink restores the default CP949-to-UTF-8 stderr printer, so ShowMessage always has a
 * sink to call.
 */
#include "image/message.h"

#include <cstdio>
#include <string>

#include "platform/codepage.h"

namespace image {
namespace {

// Prints "caption: text" as one stderr line with the trailing newlines stripped; flags are
// ignored.
void PrintMessage(const char* text, const char* caption, unsigned) {
    std::string line = caption ? platform::Cp949ToUtf8(caption) + ": " : std::string();
    line += platform::Cp949ToUtf8(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "%s\n", line.c_str());
}

MessageSink g_sink = PrintMessage;

}  // namespace

MessageSink SetMessageSink(MessageSink sink) {
    MessageSink previous = g_sink;
    g_sink = sink ? sink : PrintMessage;
    return previous;
}

void ShowMessage(const char* text, const char* caption, unsigned flags) { g_sink(text, caption, flags); }

}  // namespace image
