/*
 * Works out where the program keeps its settings, logs and place list, and holds the result as
 * process-wide paths behind a mutex. InitPaths takes the executable's location from
 * /proc/self/exe, falling back to argv[0], together with the --data-dir argument and the
 * environment. ResolvePaths picks a data folder from these, and PathsInFolder derives the settings
 * file and log folder from that folder and the executable's stem. The getters copy the paths under
 * the lock, and TScopedProgramFolder swaps them in and back for its lifetime.
 */
#include "base/Paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDataDirOption = "--data-dir";
constexpr const char* kXdgFolderName = "rtu-utility";
constexpr const char* kPlaceListName = "LongLat.Ini";
constexpr const char* kInstalledDataFolder = "../share/rtu-utility";

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Forward slashes only, no "." or ".." steps, no trailing slash (but "/" stays "/").
std::string CleanFolder(std::string folder) {
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // lexically_normal folds "." and ".." without touching the disk: "a/b/../c/" becomes "a/c/",
    // and the loop then strips the trailing slash to "a/c".
    std::string clean = fs::path(folder).lexically_normal().generic_string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    return clean;
}

std::string AbsoluteFolder(const std::string& folder) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(fs::path(folder), ignored);
    // When fs::absolute fails, the folder is kept as given, still cleaned.
    return CleanFolder(absolute.empty() ? folder : absolute.string());
}

std::string Join(const std::string& folder, std::string_view name) {
    // Avoids a double slash for the root: Join("/", "x") is "/x".
    if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// Whether the program can create its files in the folder. Permission bits do not tell (root
// passes them everywhere, read-only mounts and special file systems ignore them), so try.
bool CanCreateFilesIn(const std::string& folder) {
    std::string probe = Join(folder, ".rtu-write-test-XXXXXX");
    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively, so the
    // probe never overwrites an existing file; it is removed at once.
    int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// An installed program (the package puts its shipped data in share/rtu-utility under the
// prefix) never writes beside itself, not even when run by root, who may write to /usr/bin.
bool IsInstalledProgram(const std::string& exeFolder) {
    std::error_code ignored;
    // For exeFolder /usr/bin this checks /usr/bin/../share/rtu-utility.
    return fs::is_directory(Join(exeFolder, kInstalledDataFolder), ignored);
}

std::string EnsureFolder(const std::string& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

// Where the data goes when the executable's folder is closed to us.
std::string XdgDataFolder(const TPathEnvironment& environment, const std::string& exeFolder) {
    // A relative XDG_DATA_HOME is invalid and to be ignored.
    if (!environment.XdgDataHome.empty() && environment.XdgDataHome.front() == '/')
        return Join(CleanFolder(environment.XdgDataHome), kXdgFolderName);
    // With HOME=/home/op and no absolute XDG_DATA_HOME this gives
    // /home/op/.local/share/rtu-utility.
    if (!environment.Home.empty())
        return Join(CleanFolder(environment.Home), std::string(".local/share/") + kXdgFolderName);
    return exeFolder;  // no home to go to
}

std::mutex& PathsLock() {
    static std::mutex lock;
    return lock;
}

TProgramPaths& PathsInForce() {
    static TProgramPaths paths;
    return paths;
}

std::string ExecutablePath() {
    std::error_code error;
    // Any failure gives an empty string, which InitPaths replaces with argv[0].
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

}  // namespace

TPathEnvironment TPathEnvironment::FromProcess() {
    return {EnvironmentValue("RTU_DATA_DIR"), EnvironmentValue("XDG_DATA_HOME"),
            EnvironmentValue("HOME")};
}

std::string DataDirArgument(int argc, const char* const* argv) {
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A bare --data-dir as the last word has no value and is ignored; each later match
        // overwrites folder.
        if (arg == kDataDirOption && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg.starts_with(kDataDirOption) && arg.size() > kDataDirOption.size() &&
                   arg[kDataDirOption.size()] == '=') {
            folder = std::string(arg.substr(kDataDirOption.size() + 1));
        }
    }
    return folder;
}

TProgramPaths PathsInFolder(const std::string& folder, const std::string& executableName) {
    TProgramPaths paths;
    paths.ExecutableName = executableName;
    paths.ProgramFolder = CleanFolder(folder);
    // stem drops the extension: "rtu-utility.exe" gives the settings file "rtu-utility.Ini".
    std::string stem = fs::path(executableName).stem().string();
    paths.SettingsFile = Join(paths.ProgramFolder, stem + ".Ini");
    paths.LogFolder = Join(paths.ProgramFolder, "Log");
    paths.ExecutableFolder = paths.ProgramFolder;
    return paths;
}

TProgramPaths ResolvePaths(const std::string& exePath, const std::string& dataDirArgument,
                           const TPathEnvironment& environment) {
    std::string exe = exePath;
    // Backslashes become slashes so that filename and parent_path also split a Windows-style
    // argv[0].
    std::replace(exe.begin(), exe.end(), '\\', '/');
    std::string name = fs::path(exe).filename().string();
    std::string exeFolder = AbsoluteFolder(fs::path(exe).parent_path().string());

    std::string folder;
    // A folder named by the argument or the environment is used without a write probe; only the
    // executable's folder is probed.
    if (!dataDirArgument.empty())
        folder = EnsureFolder(AbsoluteFolder(dataDirArgument));
    else if (!environment.DataDir.empty())
        folder = EnsureFolder(AbsoluteFolder(environment.DataDir));
    else if (!IsInstalledProgram(exeFolder) && CanCreateFilesIn(exeFolder))
        folder = exeFolder;
    else
        folder = EnsureFolder(XdgDataFolder(environment, exeFolder));
    TProgramPaths paths = PathsInFolder(folder, name);
    paths.ExecutableFolder = exeFolder;
    return paths;
}

std::vector<std::string> PlaceListCandidates(const TProgramPaths& paths) {
    std::vector<std::string> files;
    auto add = [&files](const std::string& folder) {
        if (folder.empty()) return;
        const std::string file = Join(CleanFolder(folder), kPlaceListName);
        // Duplicates are dropped, so when the program folder is the executable folder the list has
        // two entries.
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    };
    add(paths.ProgramFolder);
    add(paths.ExecutableFolder);
    if (!paths.ExecutableFolder.empty()) add(Join(paths.ExecutableFolder, kInstalledDataFolder));
    return files;
}

std::string FindPlaceList(const TProgramPaths& paths) {
    const std::vector<std::string> files = PlaceListCandidates(paths);
    for (const std::string& file : files) {
        std::error_code ignored;
        if (fs::is_regular_file(file, ignored)) return file;
    }
    // With no file found the first candidate is still returned; the result is empty only when
    // there are no candidates.
    return files.empty() ? std::string() : files.front();
}

void InitPaths(int argc, const char* const* argv) {
    std::string exe = ExecutablePath();
    if (exe.empty() && argc > 0) exe = argv[0];  // no /proc: the best we have
    SetPaths(ResolvePaths(exe, DataDirArgument(argc, argv), TPathEnvironment::FromProcess()));
}

TProgramPaths CurrentPaths() {
    // Returns a copy, so a caller never holds a reference into the shared paths while another
    // thread sets them.
    std::lock_guard guard(PathsLock());
    return PathsInForce();
}

void SetPaths(const TProgramPaths& paths) {
    std::lock_guard guard(PathsLock());
    PathsInForce() = paths;
}

std::string ExecutableName() {
    return CurrentPaths().ExecutableName;
}
std::string ProgramFolder() {
    return CurrentPaths().ProgramFolder;
}
std::string SettingsFile() {
    return CurrentPaths().SettingsFile;
}
std::string LogFolder() {
    return CurrentPaths().LogFolder;
}
std::string PlaceListFile() {
    return FindPlaceList(CurrentPaths());
}

TScopedProgramFolder::TScopedProgramFolder(const std::string& folder,
                                           const std::string& executableName)
    : Previous_(CurrentPaths()) {
    SetPaths(PathsInFolder(folder, executableName));
}

TScopedProgramFolder::~TScopedProgramFolder() {
    SetPaths(Previous_);
}
