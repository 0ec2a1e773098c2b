// Where the program's files live.
//
// The program names its files as the Windows original did, relative to its
// working folder: "data\...", "video\...", ".\mpk\", "temp\...",
// "mpklist.txt" and the help text. Two layouts give those names a place:
//
// - Working folder: the folder the program starts in holds everything (the
//   skin "data\보드.bmp" is there). Every relative name stays relative to it,
//   as before. This is how a clone's runtime/ folder runs.
// - Installed: the shipped files are in a read-only data folder, found from
//   SOBRELMP3_DATADIR or beside the program (<bin>/../share/sobrelmp3), and
//   what a user changes lives in that user's XDG folders:
//     data\ video\ mpk\ and the help text  -> <data>/...
//     mpklist.txt, settings                -> $XDG_CONFIG_HOME/sobrelmp3/
//     temp\                                -> a private folder of this run under
//                                             $XDG_RUNTIME_DIR/sobrelmp3 (or the
//                                             cache folder), removed at the end
//     the user's own songs                 -> $XDG_DATA_HOME/sobrelmp3/mpk/
//   Any other relative name stays relative to the working folder.
//
// The installed layout is used when SOBRELMP3_DATADIR is set, or when a data
// folder is found beside the program and the working folder holds no skin
// (or is that data folder).
#pragma once

#include <string>

namespace platform {

// The name of the settings file in the user's configuration folder.
constexpr const char* kSettingsFileName = "settings.conf";
// The environment variable that names the data folder (tests, relocations).
constexpr const char* kDataDirVariable = "SOBRELMP3_DATADIR";

enum class Layout { workingFolder, installed };

struct UserFolders {
    Layout layout = Layout::workingFolder;
    std::string data;    // shipped files (installed layout)
    std::string config;  // the user's configuration
    std::string songs;   // the user's own song folder
    std::string tempBase;  // holds one private temporary folder per run
    std::string temp;      // this run's private temporary folder (once made)
};

// The folder of the running program (from /proc/self/exe).
std::string ProgramFolder();

// The shipped data folder: SOBRELMP3_DATADIR, else <program>/../share/
// sobrelmp3 when that exists; empty when there is none.
std::string FindDataFolder();

// The program's font configuration (fonts.conf), found relative to the
// program only: the data folder's copy, else, for a program run from the
// build tree, the copy the build keeps at the top of the tree (looked for in
// the program's folder and up to kFontsConfigLevels folders above it).
// Empty when there is none; the system's configuration then serves.
constexpr int kFontsConfigLevels = 4;
std::string FindFontsConfig();

// Decides the layout and folders from the environment and the working
// folder, without touching the disk beyond looking.
UserFolders PlanFolders();

// Makes the plan the program's: creates the user's folders and a private
// temporary folder (sweeping those that ended runs left behind) and routes
// relative names through the mapping above. false with a message when a
// folder cannot be made; the working-folder layout never fails.
bool SetUpUserFolders(std::string& error);
// Removes this run's temporary folder.
void TearDownUserFolders();

// The folders in use (the working-folder layout until set up).
const UserFolders& CurrentFolders();
// Installs folders as they are, without creating anything (tests).
void UseFolders(const UserFolders& folders);

// The mapping applied by NativePath to a relative native path ('/'
// separators, UTF-8). Absolute paths and the working-folder layout pass
// through unchanged.
std::string MapRelativePath(const std::string& nativePath);

// The native path of a file of the user's own configuration (settings,
// saved state) by its plain name.
std::string ConfigFile(const char* name);
// The folder those files are in, absolute: the configuration folder, or
// the working folder in its layout.
std::string ConfigFolder();

// The user's private runtime folder of the program, created when missing:
// $XDG_RUNTIME_DIR/sobrelmp3 when the runtime folder is a private one of
// the user's, else ~/.cache/sobrelmp3/temp (the temporary folders' base in
// either layout). Empty, with error, when it cannot be made private.
std::string PrivateRuntimeFolder(std::string& error);

// Temporary folders: each run makes "<base>/run-XXXXXX" and holds a lock on
// it while it lives. The sweep removes the folders whose lock nobody holds.
// Returns the folder made, empty on failure.
std::string MakePrivateTemp(const std::string& base);
void SweepPrivateTemps(const std::string& base);
void ReleasePrivateTemp();

}  // namespace platform
