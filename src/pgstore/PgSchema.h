#pragma once
// The database's tables come from numbered SQL steps compiled into the program. `rtu-cli db
// migrate` applies the missing ones, each in its own transaction under an advisory lock, and
// records it in schema_version; an ordinary start applies none.

#include <optional>
#include <string>
#include <vector>

class TPgConnection;

struct TPgMigration {
    int Version;
    const char* Name;
    const char* Sql;
};

inline constexpr const char* kPgNotInitialised = "数据库尚未初始化, 请先运行 rtu-cli db migrate.";
inline constexpr const char* kPgOlderSchema = "数据库的结构较旧, 请先运行 rtu-cli db migrate.";

// In version order, from 1 without gaps.
const std::vector<TPgMigration>& PgMigrations();
int KnownPgSchema();

// The highest step recorded, 0 for a schema_version without rows, nullopt without the table.
std::optional<int> PgSchemaVersion(TPgConnection& connection);
// The message of a database this program must not write: newer than it knows (nullopt for
// one it knows).
std::optional<std::string> NewerSchemaProblem(int version);
// What the user is told when the first reading for such a database is dropped.
std::string NewerSchemaDropsReadings(int version);

// Applies the steps the database lacks; the versions applied (none when it was up to date).
// TCheckError for a database newer than this program.
std::vector<int> MigratePgSchema(TPgConnection& connection);
