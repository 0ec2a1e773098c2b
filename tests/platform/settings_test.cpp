// The settings file: missing, damaged and unwritable files never cost the
// user a setting they had, and the program always starts.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes, so tests compare exact contents, including line endings and
// non-ASCII bytes.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path file;
    void SetUp() override {
        // The folder name carries the process id, so test processes running side by side never
        // share a settings file. remove_all runs first to clear anything an earlier killed run
        // left behind.
        dir = fs::temp_directory_path() / ("settings_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "settings.conf";
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // Files in the folder besides the ones named.
    int Strays() {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename();
            if (name != "settings.conf" && name != "settings.conf.damaged") ++n;
        }
        return n;
    }
};

TEST_F(SettingsTest, MissingFileGivesDefaultsAndTheFirstChangeCreatesIt) {
    platform::Settings s(file);
    EXPECT_EQ(s.Load(), platform::Settings::State::missing);
    EXPECT_EQ(s.GetInt("volume", 100, 0, 100), 100);
    EXPECT_EQ(s.Get("background", "still"), "still");
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(s.SetInt("volume", 40));
    platform::Settings again(file);
    EXPECT_EQ(again.Load(), platform::Settings::State::loaded);
    EXPECT_EQ(again.GetInt("volume", 100, 0, 100), 40);
    EXPECT_EQ(Strays(), 0);
}

TEST_F(SettingsTest, FileIsReadableTextInUtf8) {
    // One file covers comment lines starting with # and ;, a blank line, spaces around key and
    // value, a CR LF ending, a multi-byte value, and a key with an empty value.
    Write("# a comment\n; another\n\n  volume =  70  \r\nbackground=video\ntitle = \xEB\x85\xB8\xEB\x9E\x98\xEB\xB0\xA9\nempty =\n");
    platform::Settings s(file);
    ASSERT_EQ(s.Load(), platform::Settings::State::loaded);
    EXPECT_EQ(s.GetInt("volume", 100, 0, 100), 70);
    EXPECT_EQ(s.Get("background"), "video");
    EXPECT_EQ(s.Get("title"), "노래방");  // CP949 inside the program
    EXPECT_TRUE(s.Has("empty"));
    // An empty value still counts as present for Has, but GetInt gives back the fallback for it.
    EXPECT_EQ(s.GetInt("empty", 5, 0, 10), 5);
    // Set rewrites the whole file in a normal form. The untouched "  volume =  70  \r\n" comes
    // back as "volume = 70\n", and the title keeps its bytes in the file.
    ASSERT_TRUE(s.Set("title", "노래"));
    const std::string text = ReadAll(file);
    EXPECT_NE(text.find("title = \xEB\x85\xB8\xEB\x9E\x98\n"), std::string::npos) << text;
    EXPECT_NE(text.find("volume = 70\n"), std::string::npos) << text;
}

TEST_F(SettingsTest, NumbersOutsideTheirRangeKeepTheFallback) {
    // GetInt(key, fallback, min, max) keeps the fallback for values above or below the range,
    // trailing letters, or a number too large to parse. A value of 0 is inside [0, 100] and is
    // kept.
    Write("a = 150\nb = -5\nc = 12abc\nd = 99999999999999\ne = 0\n");
    platform::Settings s(file);
    s.Load();
    EXPECT_EQ(s.GetInt("a", 100, 0, 100), 100);
    EXPECT_EQ(s.GetInt("b", 100, 0, 100), 100);
    EXPECT_EQ(s.GetInt("c", 100, 0, 100), 100);
    EXPECT_EQ(s.GetInt("d", 100, 0, 100), 100);
    EXPECT_EQ(s.GetInt("e", 100, 0, 100), 0);
    // The same "-5" that was refused for [0, 100] is accepted once the range is [-10, 10].
    EXPECT_EQ(s.GetInt("b", 0, -10, 10), -5);
}

TEST_F(SettingsTest, DamagedFileIsReportedOnceKeptAsideAndReplacedByDefaults) {
    // Every case must load as damaged: a line without '=', a section header, a key with a space,
    // stray high bytes, an embedded NUL, and a 70 KiB tail. The length 14 is passed explicitly so
    // the NUL stays inside the string.
    const std::string cases[] = {
        "volume = 30\nthis line has no equals sign\n",
        "volume = 30\n[section]\n",
        "bad key = 1\n",
        std::string("volume = 30\n\xFF\xFE garbage\n"),
        std::string("volume = 3\0 0\n", 14),
        "volume = 30\n" + std::string(70 * 1024, 'x'),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        fs::remove(dir / "settings.conf.damaged");
        Write(text);
        platform::Settings s(file);
        ::testing::internal::CaptureStderr();
        // stderr is captured around Load, and the report must contain the word "damaged".
        EXPECT_EQ(s.Load(), platform::Settings::State::damaged);
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("damaged"), std::string::npos);
        EXPECT_EQ(s.GetInt("volume", 100, 0, 100), 100);
        // Nothing the user wrote is lost, and the next start is quiet.
        EXPECT_EQ(ReadAll(dir / "settings.conf.damaged"), text);
        platform::Settings next(file);
        ::testing::internal::CaptureStderr();
        // The damaged file was moved aside, so a new instance finds nothing, reports missing and
        // prints nothing.
        EXPECT_EQ(next.Load(), platform::Settings::State::missing);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // The instance that found the damage can still write. Calling Load again on next picks up
        // the new file.
        EXPECT_TRUE(s.SetInt("volume", 60));
        EXPECT_EQ(next.Load(), platform::Settings::State::loaded);
        EXPECT_EQ(next.GetInt("volume", 100, 0, 100), 60);
    }
}

TEST_F(SettingsTest, FailedWriteKeepsTheOldFile) {
    platform::Settings s(file);
    s.Load();
    ASSERT_TRUE(s.SetInt("volume", 30));
    const std::string before = ReadAll(file);

    // A disk that fills up half-way through the new file.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The soft limit caps the files this process writes at 20 bytes. The old limit is restored
    // right after the one SetInt call, so the checks and later tests are not affected.
    small.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = s.SetInt("volume", 90);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(written);
    // A failed write leaves the earlier file byte for byte and no temporary file beside it.
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(Strays(), 0);
    // The run goes on with the new value; the file holds the old one.
    EXPECT_EQ(s.GetInt("volume", 100, 0, 100), 90);

    // A folder that is gone: nothing is written anywhere.
    platform::Settings nowhere(dir / "gone" / "settings.conf");
    // A missing parent folder is not created.
    EXPECT_FALSE(nowhere.SetInt("volume", 10));
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// The file is replaced, not rewritten in place: the new one must still have
// the permissions the user gave the old one.
TEST_F(SettingsTest, ChangedFileKeepsItsPermissions) {
    platform::Settings s(file);
    s.Load();
    ASSERT_TRUE(s.SetInt("volume", 30));
    // Two modes are tried in turn. After each change, the replacing file must carry exactly the
    // mode set just before.
    for (const fs::perms kept : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        fs::permissions(file, kept);
        ASSERT_TRUE(s.SetInt("volume", 40));
        EXPECT_EQ(fs::status(file).permissions(), kept);
    }
}

TEST_F(SettingsTest, BadKeysAndLineBreaksAreRefused) {
    platform::Settings s(file);
    s.Load();
    // A key with a space, an empty key, and a value containing a line break are each refused.
    // Nothing is written, so the file never comes to exist.
    EXPECT_FALSE(s.Set("two words", "1"));
    EXPECT_FALSE(s.Set("", "1"));
    EXPECT_FALSE(s.Set("key", "one\ntwo = 3"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsTest, SeveralKeysGoInOneWriteOrNotAtAll) {
    platform::Settings s(file);
    s.Load();
    // All pairs of the list go into a single write.
    ASSERT_TRUE(s.Set({{"queue", "0001 0002"}, {"queue.playing", "0042"}, {"volume", "30"}}));
    platform::Settings check(file);
    check.Load();
    EXPECT_EQ(check.Get("queue"), "0001 0002");
    EXPECT_EQ(check.Get("queue.playing"), "0042");
    EXPECT_EQ(check.GetInt("volume", 100, 0, 100), 30);
    // One bad pair refuses them all: the file is as it was.
    const std::string before = ReadAll(file);
    // One bad key or one value with a line break refuses the whole list. Neither the file nor the
    // in-memory value of "queue" changes.
    EXPECT_FALSE(s.Set({{"queue", "0003"}, {"bad key", "1"}}));
    EXPECT_FALSE(s.Set({{"queue", "0003"}, {"queue.playing", "a\nb"}}));
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(s.Get("queue"), "0001 0002");
    EXPECT_EQ(Strays(), 0);
}

TEST_F(SettingsTest, TwoWritersKeepEachOthersKeys) {
    // Both instances load before either writes. console's later write must keep "queue", which was
    // written by other after console loaded, so a write merges with what is on disk instead of
    // writing a stale copy.
    platform::Settings console(file), other(file);
    console.Load();
    other.Load();
    ASSERT_TRUE(console.SetInt("volume", 20));
    ASSERT_TRUE(other.Set("queue", "0001 0002"));
    ASSERT_TRUE(console.Set("background", "video"));
    platform::Settings check(file);
    check.Load();
    EXPECT_EQ(check.GetInt("volume", 100, 0, 100), 20);
    EXPECT_EQ(check.Get("queue"), "0001 0002");
    EXPECT_EQ(check.Get("background"), "video");
}

}  // namespace
