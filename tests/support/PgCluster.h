#pragma once
// A throw-away PostgreSQL cluster for the tests of one test program: initdb in a temporary
// folder (run as the postgres user when the tests run as root), a Unix socket in that folder
// only (no TCP port), fsync off. A migrated template database is made once; each test gets a
// database of its own copied from it. The cluster stops when the program ends; the folders of
// a run that was killed are stopped and removed by the next. Server binaries that are missing
// make the tests fail.

#include <string>

class PgCluster {
public:
    // The cluster of this test program, started on first use. std::runtime_error when it
    // cannot be started (the server binaries missing among other causes).
    static PgCluster& Shared();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // A libpq connection string for a database of the cluster.
    std::string ConnInfo(const std::string& database) const;
    // A new empty database (no tables); its connection string.
    std::string EmptyDatabase();
    // A new database copied from the template, which the store's migrations prepare the
    // first time one is asked for.
    std::string MigratedDatabase();
    // Runs SQL as the cluster's superuser in `database`; its output (psql's unaligned rows).
    std::string Sql(const std::string& database, const std::string& sql) const;
    // The database of a connection string made by this cluster.
    static std::string DatabaseOf(const std::string& connInfo);

    const std::string& Folder() const { return Folder_; }

    // Stops the server (fast shutdown: the connections are cut) and starts it again, with
    // the same databases.
    void Stop();
    void Start();

private:
    PgCluster();
    std::string Bin(const char* program) const;
    std::string AsServerUser(const std::string& command) const;

    std::string BinDir_;
    std::string Folder_;
    bool Template_ = false;
    int Databases_ = 0;
};
