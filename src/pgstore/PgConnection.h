#pragma once
// One libpq connection: statements with text parameters, results as texts, and transactions.
// Every failure is a TCheckError whose message the user can read.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

inline constexpr const char* kPgUnreachable = "无法连接到数据库, 请检查后再试.";
inline constexpr const char* kPgFailed = "数据库操作失败: ";

// A connection string given as "postgresql:CONNINFO" names a database store; anything else is
// not one (nullopt).
std::optional<std::string> PgConnInfo(const std::string& store);

// How long a connection waits for a server that does not answer (a host that is down, a
// network that drops the packets), unless the connection string sets connect_timeout itself.
inline constexpr int kPgConnectTimeoutSeconds = 10;

// Opens a connection, waiting at most the connect time-out; the caller owns it (PQfinish),
// whatever its status.
pg_conn* PgConnect(const std::string& connInfo);

// A connection opened without waiting: each Step takes it as far as the server's answers
// allow, waiting at most `waitMs` for each, so that a thread that serves the user can try
// again and again. An attempt the server leaves unanswered past the connect time-out fails.
class TPgConnectAttempt {
public:
    enum class TState { Waiting, Connected, Failed };

    explicit TPgConnectAttempt(const std::string& connInfo);
    ~TPgConnectAttempt();
    TPgConnectAttempt(const TPgConnectAttempt&) = delete;
    TPgConnectAttempt& operator=(const TPgConnectAttempt&) = delete;

    TState Step(int waitMs);
    // The connection once Connected; the caller owns it.
    pg_conn* Take();

private:
    pg_conn* Conn_ = nullptr;
    TState State_ = TState::Waiting;
    bool Reading_ = false;  // what the connection waits for: the server's answer, or to write
    double StartedMs_ = 0;
};

// A text[] literal of the items, every one quoted so that no character of it is taken for
// the literal's own syntax.
std::string PgTextArray(const std::vector<std::string>& items);

class TPgResult {
public:
    explicit TPgResult(pg_result* result);
    int Rows() const;
    bool IsNull(int row, int column) const;
    std::string Text(int row, int column) const;
    long long Int(int row, int column) const;
    double Real(int row, int column) const;
    bool Bool(int row, int column) const;

private:
    std::shared_ptr<pg_result> Result_;
};

class TPgConnection {
public:
    // TCheckError kPgUnreachable when the server cannot be reached or refuses the login.
    explicit TPgConnection(const std::string& connInfo);
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    // A parameter is a text, or SQL NULL.
    using TParams = std::vector<std::optional<std::string>>;
    TPgResult Exec(const std::string& sql, const TParams& params = {});
    // SQLSTATE of the last failed statement ("23505": a unique constraint).
    const std::string& LastState() const { return LastState_; }

    // Runs `work` in one transaction (READ COMMITTED), committed when it returns and rolled
    // back when it throws.
    void Transact(const std::function<void()>& work);

    bool IsOk() const;
    // The server process serving this connection (0 without one).
    int BackendPid() const;

private:
    void Reconnect();
    TPgResult ExecOnce(const std::string& sql, const TParams& params);

    std::string ConnInfo_;
    pg_conn* Conn_ = nullptr;
    std::string LastState_;
};

// The failure of a statement against a unique constraint.
class TPgUniqueViolation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
