// Where the program's relative names land in the installed layout, how the
// user's folders are chosen, and the private temporary folders.
#include "platform/userfolders.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace {

// Sets variables for one test and puts the old values back.
class Environment {
public:
    void Set(const char* name, const std::string& value) {
        Remember(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        Remember(name);
        unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : m_old)
            if (value.second) setenv(name.c_str(), value.first.c_str(), 1);
            else unsetenv(name.c_str());
    }

private:
    void Remember(const char* name) {
        if (m_old.count(name)) return;
        const char* v = std::getenv(name);
        m_old[name] = {v ? v : "", v != nullptr};
    }
    std::map<std::string, std::pair<std::string, bool>> m_old;
};

class UserFoldersTest : public ::testing::Test {
protected:
    fs::path root;
    Environment env;
    void SetUp() override {
        root = fs::temp_directory_path() / ("userfolders_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        platform::TearDownUserFolders();
        platform::UseFolders({});
        fs::remove_all(root);
    }
};

TEST_F(UserFoldersTest, RelativeNamesTakeTheirInstalledPlaces) {
    platform::UserFolders f;
    f.layout = platform::Layout::installed;
    f.data = "/usr/share/sobrelmp3";
    f.config = "/home/u/.config/sobrelmp3";
    f.songs = "/home/u/.local/share/sobrelmp3/mpk";
    f.temp = "/run/user/1000/sobrelmp3/run-abc";
    platform::UseFolders(f);
    struct Case {
        const char* cp949;
        std::string want;
    } cases[] = {
        {"data\\보드.bmp", f.data + "/data/보드.bmp"},
        {"Data\\no0.bmp", f.data + "/Data/no0.bmp"},
        {".\\video\\bmp\\01.bmp", f.data + "/video/bmp/01.bmp"},
        {"video\\video\\1.avi", f.data + "/video/video/1.avi"},
        {".\\mpk\\ZZ_0001.mpk", f.data + "/mpk/ZZ_0001.mpk"},
        {"mp3연주기사용법.txt", f.data + "/mp3연주기사용법.txt"},
        {"temp\\0001.chk", f.temp + "/0001.chk"},
        {"temp", f.temp},
        {"temp\\.sobrel-7-0.part", f.temp + "/.sobrel-7-0.part"},
        {"mpklist.txt", f.config + "/mpklist.txt"},
        {".sobrel-7-0.part", f.config + "/.sobrel-7-0.part"},
        // Everything else is the user's own, relative to the working folder.
        {"songs\\ZZ_0042.mp3", "songs/ZZ_0042.mp3"},
        {"datafile.txt", "datafile.txt"},
        {"mpklist.txt\\x", "mpklist.txt/x"},
        {"/home/u/노래/ZZ_0001.mpk", "/home/u/노래/ZZ_0001.mpk"},
        {"/data/x.bmp", "/data/x.bmp"},
    };
    for (const Case& c : cases) {
        // The expectations are written in the source's UTF-8; the inputs are
        // the program's CP949.
        const std::string want = platform::Cp949ToUtf8(c.want);
        EXPECT_EQ(platform::NativePath(c.cp949), want) << platform::Cp949ToUtf8(c.cp949);
    }
    EXPECT_EQ(platform::ConfigFile("settings.conf"), f.config + "/settings.conf");

    // The working-folder layout leaves every name where it was.
    platform::UseFolders({});
    EXPECT_EQ(platform::NativePath("data\\no0.bmp"), "data/no0.bmp");
    EXPECT_EQ(platform::NativePath("temp\\0001.chk"), "temp/0001.chk");
    EXPECT_EQ(platform::ConfigFile("settings.conf"), "settings.conf");
}

TEST_F(UserFoldersTest, FoldersFollowTheXdgVariables) {
    const fs::path data = root / "share";
    fs::create_directories(data);
    fs::create_directories(root / "run");
    chmod((root / "run").c_str(), 0700);
    fs::create_directories(root / "open");
    chmod((root / "open").c_str(), 0755);
    env.Set(platform::kDataDirVariable, data);
    env.Set("HOME", root / "home");

    env.Set("XDG_CONFIG_HOME", root / "cfg");
    env.Set("XDG_DATA_HOME", root / "dat");
    env.Set("XDG_CACHE_HOME", root / "cache");
    env.Set("XDG_RUNTIME_DIR", root / "run");
    platform::UserFolders f = platform::PlanFolders();
    EXPECT_EQ(f.layout, platform::Layout::installed);
    EXPECT_EQ(f.data, data.string());
    EXPECT_EQ(f.config, (root / "cfg/sobrelmp3").string());
    EXPECT_EQ(f.songs, (root / "dat/sobrelmp3/mpk").string());
    EXPECT_EQ(f.tempBase, (root / "run/sobrelmp3").string());

    // A runtime folder others can enter is not trusted; relative XDG values
    // are ignored as the base directory rules say.
    env.Set("XDG_RUNTIME_DIR", root / "open");
    env.Set("XDG_CONFIG_HOME", "relative/cfg");
    env.Unset("XDG_DATA_HOME");
    f = platform::PlanFolders();
    EXPECT_EQ(f.tempBase, (root / "cache/sobrelmp3/temp").string());
    EXPECT_EQ(f.config, (root / "home/.config/sobrelmp3").string());
    EXPECT_EQ(f.songs, (root / "home/.local/share/sobrelmp3/mpk").string());

    // A working folder with a skin of its own keeps everything.
    fs::create_directories(root / "clone/data");
    std::ofstream(root / "clone/data/\xEB\xB3\xB4\xEB\x93\x9C.bmp") << "BM";
    const fs::path cwd = fs::current_path();
    env.Unset(platform::kDataDirVariable);
    if (platform::FindDataFolder().empty()) {
        fs::current_path(root / "clone");
        EXPECT_EQ(platform::PlanFolders().layout, platform::Layout::workingFolder);
    }
    fs::current_path(cwd);

    // Without a data folder the working folder holds everything.
    env.Unset(platform::kDataDirVariable);
    if (platform::FindDataFolder().empty()) {
        EXPECT_EQ(platform::PlanFolders().layout, platform::Layout::workingFolder);
    }
}

TEST_F(UserFoldersTest, SetUpMakesTheUserFoldersAndTheEndRemovesTheTemporaryOne) {
    fs::create_directories(root / "share");
    fs::create_directories(root / "run");
    chmod((root / "run").c_str(), 0700);
    env.Set(platform::kDataDirVariable, root / "share");
    env.Set("XDG_CONFIG_HOME", root / "cfg");
    env.Set("XDG_DATA_HOME", root / "dat");
    env.Set("XDG_RUNTIME_DIR", root / "run");
    std::string error;
    ASSERT_TRUE(platform::SetUpUserFolders(error)) << error;
    const platform::UserFolders f = platform::CurrentFolders();
    EXPECT_TRUE(fs::is_directory(root / "cfg/sobrelmp3"));
    EXPECT_TRUE(fs::is_directory(root / "dat/sobrelmp3/mpk"));
    ASSERT_TRUE(fs::is_directory(f.temp));
    struct stat st;
    ASSERT_EQ(stat(f.tempBase.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);  // nobody else can look into it
    std::FILE* chunk = platform::OpenFile("temp\\0001.chk", "wb");
    ASSERT_NE(chunk, nullptr);
    std::fclose(chunk);
    EXPECT_TRUE(fs::exists(fs::path(f.temp) / "0001.chk"));
    platform::TearDownUserFolders();
    EXPECT_FALSE(fs::exists(f.temp));
    EXPECT_TRUE(fs::is_directory(root / "cfg/sobrelmp3"));
}

TEST_F(UserFoldersTest, SweepRemovesOnlyTheFoldersOfEndedRuns) {
    const fs::path base = root / "temps";
    fs::create_directories(base);
    // A run that is alive: the folder of this process.
    const std::string mine = platform::MakePrivateTemp(base);
    ASSERT_FALSE(mine.empty());
    // Another live run: its lock is held.
    fs::create_directories(base / "run-live");
    const int held = open((base / "run-live/.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // A run that crashed: its lock file is there, nobody holds it.
    fs::create_directories(base / "run-crashed");
    std::ofstream(base / "run-crashed/.lock");
    std::ofstream(base / "run-crashed/0001.chk") << "song";
    // A run being made this instant (no lock file yet), and one left long ago.
    fs::create_directories(base / "run-new");
    fs::create_directories(base / "run-old");
    utimbuf old{time(nullptr) - 3600, time(nullptr) - 3600};
    utime((base / "run-old").c_str(), &old);
    // Not ours.
    fs::create_directories(base / "other");

    platform::SweepPrivateTemps(base);
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(base / "run-live"));
    EXPECT_FALSE(fs::exists(base / "run-crashed"));
    EXPECT_TRUE(fs::exists(base / "run-new"));
    EXPECT_FALSE(fs::exists(base / "run-old"));
    EXPECT_TRUE(fs::exists(base / "other"));
    close(held);
    platform::ReleasePrivateTemp();
    platform::SweepPrivateTemps(base);
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_FALSE(fs::exists(base / "run-live"));
}

}  // namespace

namespace {

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The font configuration is found relative to the program only: the data
// folder's copy when it has one, else the copy at the top of the build tree
// this test program runs from (no path of the tree is built in).
TEST_F(UserFoldersTest, FontConfigurationIsFoundBesideTheProgram) {
    const std::string source = Contents(fs::path(SOBREL_TEST_DATA) / "../../src/platform/fonts/fonts.conf");
    ASSERT_FALSE(source.empty());

    env.Unset(platform::kDataDirVariable);
    const std::string fromTree = platform::FindFontsConfig();
    ASSERT_FALSE(fromTree.empty());
    EXPECT_EQ(Contents(fromTree), source);
    // In a folder that holds the program.
    EXPECT_EQ(platform::ProgramFolder().rfind(fs::path(fromTree).parent_path().string(), 0), 0u) << fromTree;

    // A data folder without one: still the build's copy.
    fs::create_directories(root / "share");
    env.Set(platform::kDataDirVariable, (root / "share").string());
    EXPECT_EQ(platform::FindFontsConfig(), fromTree);

    // A data folder with one: that one.
    std::ofstream(root / "share/fonts.conf") << "<fontconfig/>";
    EXPECT_EQ(platform::FindFontsConfig(), (root / "share/fonts.conf").string());
}

}  // namespace
