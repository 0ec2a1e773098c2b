// The decoder engine: plays songs through the sound output, one engine
// player per handle. Its inputs (SoundInput.h) are MPEG audio (layers I, II
// and III), the sound of videos and other audio files, and MIDI songs.
//
// Threads: every call below may come from any thread. Each engine player runs
// one thread of its own, which carries out the commands in the order they
// were sent and posts every notification, so notifications of one player
// arrive in the order they happened. The sound output pulls samples on SDL's
// audio thread and never posts.
//
// Position reports are in the song's own time whatever the key and tempo.
//
// Notifications are posted as window messages kNotifyMessageBase + code to
// the window whose handle was given to player_new; control_win32_params_to_message
// turns such a message back into its record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi.h"  // HWND
#include "platform/windef.h"

struct XA_Player;  // opaque: one engine player

// One notification: a code and 16 bytes whose layout depends on the code.
struct EngineMessage {
    int32_t code;
    uint8_t payload[16];
};
static_assert(sizeof(EngineMessage) == 20);

namespace xaudio {

// Bits 16-23 carry the major and bits 8-15 the minor version of the calls.
constexpr unsigned long kApiVersion = (3ul << 16) | (2ul << 8);

// Command codes of control_message_send and their arguments.
enum Command : int {
    kCommandPlay = 3,            // -: start at the input's beginning, or resume
    kCommandPause = 4,           // -
    kCommandStop = 5,            // -: stop and rewind to the beginning
    kCommand6 = 6,               // int, int: accepted, no effect
    kCommandOpenInput = 7,       // const char* CP949 path: stops, closes, opens
    kCommandRegisterOutput = 26, // const char* module name: accepted, no effect
    kCommandSetNamedValue = 31,  // const char* name, intptr_t value: accepted, no effect
    kCommand42 = 42,             // int: accepted, no effect
    kCommandSelectOutput = 44,   // const char* device ("/dev/dsound/0" = default)
    kCommandSetVolume = 48,      // int, int volume 0..100, int: 255 = unchanged
    kCommandSeek = 50,           // int ms of the song: the input goes there; answered by kNotifySeeked
    kCommandSetKey = 51,         // int semitones -6..6, tempo kept; back to 0 at every OpenInput
    kCommandSetTempo = 52,       // int percent 80..120, pitch kept; back to 100 at every OpenInput
    kCommandOpenSource = 53,     // const xaudio::SoundSource*, copied at once: as 7, from a file, a
                                 // reader's bytes or a MIDI song (SoundInput.h)
    kCommandMark = 54,           // uint32 tag: answered by kNotifyMark with the tag, so that the sender
                                 // knows every notification after it comes from the commands after it
};

// Notification codes.
enum Notification : int {
    kNotifyReady = 64,          // no payload; once, when the player is created
    kNotifyCommandFailed = 66,  // byte 0 command code, bytes 2-3 int16 error
    kNotifyMark = 67,           // bytes 0-3 uint32: the tag of a kCommandMark
    kNotifyState = 69,          // byte 0 State
    kNotifyPosition = 78,       // bytes 0-3 hours, minutes, seconds, hundredths
    kNotifySeeked = 79,         // bytes 0-3 uint32 ms: where a seek landed; one per kCommandSeek,
                                // also a failed one, after every report from before it
};

// Player states as notification 69 reports them. Only kStatePlaying and
// kStatePaused mean that a song is under way.
enum State : uint8_t {
    kStateNoInput = 0,  // nothing open: at start, after a failed open
    kStatePlaying = 1,
    kStatePaused = 2,
    kStateStopped = 3,  // an input is open and stands at its beginning
    kStateEnded = 4,    // the whole input has been heard
};

// Error codes of notification 66 (int16) and of the calls; see xaudio_error_string.
enum Error : int {
    kSuccess = 0,
    kErrorUnknownCommand = -1,
    kErrorInvalidArgument = -2,
    kErrorEmptyPath = -3,
    kErrorFileNotFound = -4,
    kErrorFileUnreadable = -5,
    kErrorNotMpeg = -6,
    kErrorNoInput = -7,
    kErrorWrongState = -8,
    kErrorNoOutput = -9,
    kErrorOutOfMemory = -10,
    kErrorDecoder = -11,
    kErrorInvalidPlayer = -12,
    kErrorOutputLost = -13,  // reported against command 3 while the song plays on in silence
    kErrorNoAudioStream = -14,     // a video (or other file) without a sound stream
    kErrorUnsupportedCodec = -15,  // its sound is in a format no decoder here takes
    kErrorUnknownFormat = -16,     // neither MPEG audio nor a container FFmpeg reads
    kErrorNoSoundfont = -17,       // a MIDI song and no soundfont to play it with
    kErrorModuleMissing = -18,     // the FFmpeg or FluidSynth module cannot be loaded
    kErrorLowest = kErrorModuleMissing,
};

// Window messages of notifications: the base plus the notification code.
constexpr UINT kNotifyMessageBase = 0x9000;

// Where notifications go: a thread-safe post of (window, message, wParam,
// lParam), like PostMessage. The payload travels in wParam and lParam, bytes
// 0..sizeof(WPARAM)-1 in wParam and the following ones in lParam, little-endian.
typedef BOOL (*PostFunction)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Installs the posting function of every engine player (null: notifications
// are dropped) and returns the previous one. The player wrapper installs the
// window layer's PostMessage; tests install a recorder.
PostFunction SetPostFunction(PostFunction post);

// Volume 0..100 as the gain applied to the samples: 0 is silence, 100 the
// decoded level, and between them the cube of volume / 100 (50 is -18 dB).
double VolumeGain(int volume);

}  // namespace xaudio

unsigned long xaudio_get_api_version(unsigned int level);

// *player is set to the new player (0 returned) or null (an Error returned).
// window points at the window handle that receives the notifications; it is
// read once, here, and a null handle means the notifications go nowhere.
int player_new(XA_Player** player, HWND* window);

// Stops the player's thread and frees it; no notification follows.
int player_delete(XA_Player* player);

// 0 low, 1 normal, 2 high: the priority of the player's thread.
int player_set_priority(XA_Player* player, int priority);

// Queues a command (arguments as in xaudio::Command) and returns 0, or an
// Error when the player is null. Failures of the command itself come back as
// notification 66.
int control_message_send(XA_Player* player, int command, ...);

// 0 when message is an engine notification, with *record filled; otherwise
// an Error and *record untouched.
int control_win32_params_to_message(XA_Player* player, EngineMessage* record, UINT message, WPARAM wParam,
                                    LPARAM lParam);

// The text of an error code (CP949; never null).
const char* xaudio_error_string(short code);

// What the player's latest failed open (command 7 or 53) found beyond its
// error code, in plain words (CP949): the codec that is not supported, the
// soundfont that was looked for. Copied into text (cut to size - 1 bytes and
// ended with a zero); returns the reason's full length, 0 when there is
// none. Any thread.
size_t xaudio_input_failure_reason(XA_Player* player, char* text, size_t size);
