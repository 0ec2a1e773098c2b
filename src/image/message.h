// Where the image library's message boxes go. The JPEG reader reports
// through this seam so that the console can show real message boxes and the
// tools can print to standard error; by default the text goes to stderr.
#pragma once

namespace image {

// Flags as the message box takes them.
constexpr unsigned kMessageOk = 0x00000000;         // MB_OK
constexpr unsigned kMessageIconError = 0x00000010;  // MB_ICONHAND

// text and caption are CP949. A null caption asks for the application's own
// message box (its title as caption, a warning icon when no icon is given);
// a caption asks for a box owned by the active window.
typedef void (*MessageSink)(const char* text, const char* caption, unsigned flags);

// Installs sink (null restores the default) and returns the previous one.
MessageSink SetMessageSink(MessageSink sink);

// Shows a message through the installed sink.
void ShowMessage(const char* text, const char* caption, unsigned flags);

}  // namespace image
