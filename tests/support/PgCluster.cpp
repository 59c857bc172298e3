/*
 * Builds a throw-away test cluster by running the PostgreSQL command-line tools through a shell.
 * It finds the newest installed server binaries, stops and removes folders left by test programs
 * that have ended, then makes a fresh temporary folder stamped with this process's id. When
 * running as root it hands that folder to the postgres user, then initialises and starts the
 * server. Every server command goes through AsServerUser, so root runs it as postgres. Databases
 * are made with psql on the postgres database; MigratedDatabase fills a template on its first call
 * and copies it afterwards, and the destructor stops the server and deletes the folder.
 */
#include "support/PgCluster.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "pgstore/PgConnection.h"
#include "pgstore/PgSchema.h"

namespace {

// Prefix of the temporary folders; RemoveLeftovers only touches entries of TempRoot whose name
// starts with it.
constexpr const char* kStem = "rtu-pgtest-";
constexpr const char* kServerUser = "postgres";
constexpr const char* kTemplate = "rtu_template";

std::string TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset TMPDIR and an empty one both fall back to /tmp.
    return tmp && *tmp ? tmp : "/tmp";
}

// Runs a shell command; its standard output. std::runtime_error when it fails.
std::string Run(const std::string& command) {
    // stderr is merged into the pipe so that a failing command's message ends up in the exception
    // text; the deleter closes the pipe if reading throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    // release() hands the pipe to this explicit pclose so the deleter does not close it again; the
    // status is the raw wait status, so a nonzero exit or a signal both count as failure.
    const int status = pclose(pipe.release());
    if (status != 0) throw std::runtime_error("failed (" + std::to_string(status) + "): " +
                                              command + "\n" + out);
    return out;
}

bool IsExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// Debian's server binaries, the newest version first.
std::string FindBinDir() {
    std::string best;
    if (DIR* dir = opendir("/usr/lib/postgresql")) {
        while (const dirent* entry = readdir(dir)) {
            const std::string bin = std::string("/usr/lib/postgresql/") + entry->d_name + "/bin";
            // The lexically greatest path whose directory holds both initdb and pg_ctl wins; '.'
            // and '..' are skipped.
            if (entry->d_name[0] != '.' && IsExecutable(bin + "/initdb") &&
                IsExecutable(bin + "/pg_ctl") && bin > best)
                best = bin;
        }
        closedir(dir);
    }
    if (best.empty())
        throw std::runtime_error(
            "PostgreSQL server binaries (initdb, pg_ctl) not found under /usr/lib/postgresql: "
            "run scripts/setup");
    return best;
}

// Stops and removes the clusters of test programs that ended without stopping theirs.
void RemoveLeftovers(const std::string& binDir, bool asRoot) {
    DIR* dir = opendir(TempRoot().c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(kStem)) continue;
        const std::string folder = TempRoot() + "/" + name;
        std::ifstream ownerFile(folder + "/owner");
        pid_t owner = 0;
        // A folder is skipped when its owner file is missing or unreadable, holds no positive pid,
        // or names a process that kill with signal 0 reports as existing, so only folders of ended
        // programs are cleared.
        if (!(ownerFile >> owner) || owner <= 0 || kill(owner, 0) == 0) continue;
        const std::string stop = binDir + "/pg_ctl -D " + folder + "/data -m immediate stop";
        try {
            // A server that is already down makes pg_ctl fail; that error is ignored and the
            // folder is removed anyway.
            Run(asRoot ? "runuser -u " + std::string(kServerUser) + " -- " + stop : stop);
        } catch (const std::exception&) {
            // Not running any more.
        }
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    closedir(dir);
}

}  // namespace

PgCluster& PgCluster::Shared() {
    static PgCluster cluster;
    return cluster;
}

// BinDir_ is found first, so missing binaries throw before any folder is made.
PgCluster::PgCluster() : BinDir_(FindBinDir()) {
    const bool asRoot = geteuid() == 0;
    RemoveLeftovers(BinDir_, asRoot);
    std::string pattern = TempRoot() + "/" + kStem + "XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the real folder path, e.g.
    // /tmp/rtu-pgtest-a1B2c3.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    Folder_ = pattern;
    // The pid lets a later run's RemoveLeftovers tell whether this program is still alive.
    std::ofstream(Folder_ + "/owner") << getpid() << "\n";
    if (asRoot) {
        const passwd* server = getpwnam(kServerUser);
        if (!server) throw std::runtime_error("no user postgres to run the server: run scripts/setup");
        // initdb and the server run as postgres and must be able to write into the folder.
        if (chown(Folder_.c_str(), server->pw_uid, server->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + Folder_ + " to postgres");
    }
    // Trust authentication for the postgres user lets psql and the tests connect without a
    // password.
    Run(AsServerUser(Bin("initdb") + " -D " + Folder_ + "/data -U postgres -A trust -E UTF8 " +
                     "--locale=C.UTF-8 --no-sync"));
    Start();
}

void PgCluster::Start() {
    // listen_addresses='' turns TCP off and -k puts the Unix socket in Folder_, which ConnInfo
    // uses as host; -w waits until the server accepts connections.
    Run(AsServerUser(Bin("pg_ctl") + " -D " + Folder_ + "/data -l " + Folder_ +
                     "/server.log -w -o \"-c listen_addresses='' -k " + Folder_ +
                     " -c fsync=off -c synchronous_commit=off -c full_page_writes=off\" start"));
}

void PgCluster::Stop() {
    Run(AsServerUser(Bin("pg_ctl") + " -D " + Folder_ + "/data -m fast -w stop"));
}

PgCluster::~PgCluster() {
    try {
        // Immediate mode skips a clean shutdown, because the folder is deleted right after.
        Run(AsServerUser(Bin("pg_ctl") + " -D " + Folder_ + "/data -m immediate stop"));
    } catch (const std::exception&) {
        // Removed below all the same; a server still running is stopped by the next run.
    }
    std::system(("rm -rf '" + Folder_ + "'").c_str());
}

std::string PgCluster::Bin(const char* program) const {
    return BinDir_ + "/" + program;
}

std::string PgCluster::AsServerUser(const std::string& command) const {
    if (geteuid() != 0) return command;
    return std::string("runuser -u ") + kServerUser + " -- " + command;
}

std::string PgCluster::ConnInfo(const std::string& database) const {
    // A host that is a directory path makes libpq connect through the Unix socket in that
    // directory.
    return "host=" + Folder_ + " user=postgres dbname=" + database;
}

std::string PgCluster::DatabaseOf(const std::string& connInfo) {
    const auto at = connInfo.find("dbname=");
    // Everything after "dbname=" is returned, which matches ConnInfo's layout where dbname is the
    // last key; a string without dbname gives an empty result.
    return at == std::string::npos ? std::string() : connInfo.substr(at + 7);
}

std::string PgCluster::Sql(const std::string& database, const std::string& sql) const {
    std::string quoted;
    // Each single quote becomes '\'' (close quote, escaped quote, reopen), so the SQL survives
    // inside the shell's single quotes.
    for (char c : sql) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // -X skips psqlrc, -q -A -t give bare unaligned rows, and ON_ERROR_STOP makes a failing
    // statement exit nonzero, which Run turns into an exception.
    return Run(Bin("psql") + " -X -q -A -t -v ON_ERROR_STOP=1 -h " + Folder_ +
               " -U postgres -d " + database + " -c '" + quoted + "'");
}

std::string PgCluster::EmptyDatabase() {
    // The counter belongs to the shared cluster, so names stay unique across the program's tests:
    // rtu_test_1, rtu_test_2, and so on.
    const std::string name = "rtu_test_" + std::to_string(++Databases_);
    Sql("postgres", "CREATE DATABASE " + name);
    return ConnInfo(name);
}

std::string PgCluster::MigratedDatabase() {
    // The template is made and migrated on the first call only; the connection leaves scope at the
    // end of this block, before any copy, because PostgreSQL refuses to copy a template that has
    // other sessions.
    if (!Template_) {
        Sql("postgres", std::string("CREATE DATABASE ") + kTemplate);
        TPgConnection connection(ConnInfo(kTemplate));
        MigratePgSchema(connection);
        Template_ = true;
    }
    const std::string name = "rtu_test_" + std::to_string(++Databases_);
    Sql("postgres", "CREATE DATABASE " + name + " TEMPLATE " + kTemplate);
    return ConnInfo(name);
}
