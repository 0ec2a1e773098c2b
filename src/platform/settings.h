// The user's settings: one small file of "key = value" lines that a person
// can read and edit. Keys are ASCII words ([A-Za-z0-9_.-]); values are one
// line of text, CP949 inside the program and UTF-8 in the file. Lines that
// begin with '#' or ';' are comments.
//
// Every change is written at once and whole: the new file takes the old
// one's name only after it is complete, so a failed write (disk full, no
// permission) leaves the old file as it was. Before a change the file is
// read again, so several Settings objects on one file (or a hand edit made
// while the program runs) do not undo each other's keys.
//
// A damaged file (a line that is neither a setting nor a comment, bytes
// that are not UTF-8, or one far larger than settings can be) is reported
// once on standard error, moved aside to "<name>.damaged" so that nothing
// the user wrote is lost, and the defaults are used; it never stops the
// program.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Settings {
public:
    enum class State { missing, loaded, damaged };

    Settings() = default;
    explicit Settings(std::string nativePath) : m_path(std::move(nativePath)) {}

    // Reads the file; keys it does not hold keep their fallbacks.
    State Load();
    State LastLoad() const { return m_state; }
    const std::string& Path() const { return m_path; }

    bool Has(const char* key) const;
    std::string Get(const char* key, const char* fallback = "") const;
    // The value as a decimal integer in [lo, hi]; the fallback when the key
    // is missing, not a number, or out of range.
    int GetInt(const char* key, int fallback, int lo, int hi) const;

    // Sets the key and writes the file. false when the key or value cannot
    // be stored (bad key, line break in the value) or the file could not be
    // written; the value is kept for this run either way it was valid.
    bool Set(const char* key, const std::string& value);
    bool SetInt(const char* key, int value);
    // Several keys in one write of the file (each write is a whole file
    // made safe on the disk, which can take a busy disk some milliseconds).
    // false, and nothing changes, when any key or value cannot be stored.
    bool Set(const std::vector<std::pair<const char*, std::string>>& values);

    // Called with the file's path and the system's error number whenever a
    // change could not be written (the old file is then kept as it was). A
    // failed write is also reported once on standard error.
    using WriteFailureHandler = std::function<void(const std::string& nativePath, int error)>;
    void SetWriteFailureHandler(WriteFailureHandler handler) { m_onWriteFailure = std::move(handler); }

private:
    State Read(std::vector<std::pair<std::string, std::string>>& into, int& badLine) const;
    bool Write() const;

    std::string m_path;
    std::vector<std::pair<std::string, std::string>> m_values;  // in file order
    State m_state = State::missing;
    WriteFailureHandler m_onWriteFailure;
    bool m_writeFailureReported = false;
};

}  // namespace platform
