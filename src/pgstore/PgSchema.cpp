/*
 * Holds the numbered migration steps compiled in from PgMigrations.inc and reads the highest
 * version recorded in schema_version. It also builds the messages shown for a database that is
 * newer than this program. MigratePgSchema goes through every step in order, each in its own
 * transaction. Inside that transaction it takes the advisory lock, makes sure schema_version
 * exists, reads the version again, and applies and records the step only when the database lacks
 * it.
 */
#include "pgstore/PgSchema.h"

#include "pgstore/PgConnection.h"
#include "platform/CheckError.h"

namespace {

// Taken by every migration, so that two at once apply each step once.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(72040001)";
// A step over a big history (an index to build) may keep the server busy far longer than a
// statement of the program's own.
constexpr int kStepAnswerMs = 15 * 60 * 1000;

}  // namespace

const std::vector<TPgMigration>& PgMigrations() {
    static const std::vector<TPgMigration> steps = {
#include "pgstore/PgMigrations.inc"
    };
    return steps;
}

int KnownPgSchema() {
    // The list is in version order, so its last step holds the highest version.
    return PgMigrations().back().Version;
}

std::optional<int> PgSchemaVersion(TPgConnection& connection) {
    const TPgResult table = connection.Exec("SELECT to_regclass('schema_version') IS NOT NULL");
    // to_regclass gives null for a table that does not exist, which tells a missing schema_version
    // apart from an empty one.
    if (!table.Bool(0, 0)) return std::nullopt;
    const TPgResult top = connection.Exec("SELECT coalesce(max(version), 0) FROM schema_version");
    return static_cast<int>(top.Int(0, 0));
}

namespace {

std::string NewerThanKnown(int version) {
    return "数据库的结构版本(" + std::to_string(version) + ")比本程序所知的(" +
           std::to_string(KnownPgSchema()) + ")新, ";
}

}  // namespace

std::optional<std::string> NewerSchemaProblem(int version) {
    // Equal to or older than the known version is no problem here; only a strictly higher version
    // gives a message.
    if (version <= KnownPgSchema()) return std::nullopt;
    return NewerThanKnown(version) + "本程序不能写入, 请升级本程序.";
}

std::string NewerSchemaDropsReadings(int version) {
    return NewerThanKnown(version) + "读到的数据不会记入数据库, 请升级本程序.";
}

std::vector<int> MigratePgSchema(TPgConnection& connection) {
    std::vector<int> applied;
    const TPgAnswerLimit patient(connection, kStepAnswerMs);
    for (const TPgMigration& step : PgMigrations()) {
        connection.Transact([&] {
            connection.Exec("SET LOCAL statement_timeout = " + std::to_string(kStepAnswerMs));
            connection.Exec(kMigrationLock);
            connection.Exec(
                "CREATE TABLE IF NOT EXISTS schema_version ("
                " version integer PRIMARY KEY,"
                " name text NOT NULL,"
                " applied_at timestamptz NOT NULL DEFAULT now())");
            // The version is read again inside each transaction, after the lock, so a step that a
            // concurrent migration applied meanwhile is seen and skipped. For example, a database
            // at 3 returns at once for steps 1 to 3, and only step 4 runs.
            const int current = PgSchemaVersion(connection).value_or(0);
            if (const auto problem = NewerSchemaProblem(current)) RaiseError(*problem);
            if (current >= step.Version) return;
            connection.Exec(step.Sql);
            connection.Exec("INSERT INTO schema_version (version, name) VALUES ($1, $2)",
                            {std::to_string(step.Version), std::string(step.Name)});
            // Only steps actually executed in this call are reported.
            applied.push_back(step.Version);
        });
    }
    return applied;
}
