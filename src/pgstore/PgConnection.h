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

// How long a statement waits for a word from the server, unless its connection is given
// another limit: a server that stops answering on an open connection (its processes stopped,
// a network path cut) is given up after it, whatever the socket does. The server itself ends
// a statement that runs longer (statement_timeout).
inline constexpr int kPgAnswerTimeoutMs = 10000;

// Opens a connection, waiting at most the connect time-out; the caller owns it (PQfinish),
// whatever its status. Every connection asks for TCP keepalives and a TCP user time-out, so
// that a dead peer is noticed by the socket as well.
pg_conn* PgConnect(const std::string& connInfo);

// Cuts short every wait of the connections that watch it, from any thread: a thread that
// must end does not wait for a server that does not answer.
class TPgInterrupt {
public:
    TPgInterrupt();
    ~TPgInterrupt();
    TPgInterrupt(const TPgInterrupt&) = delete;
    TPgInterrupt& operator=(const TPgInterrupt&) = delete;

    // From then on every wait fails at once.
    void Raise();
    bool Raised() const;
    // Readable once raised.
    int Fd() const { return Fd_; }

private:
    int Fd_ = -1;
};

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
    // `interrupt`, when given, outlives the connection; `answerLimitMs`: AnswerLimitMs.
    explicit TPgConnection(const std::string& connInfo, const TPgInterrupt* interrupt = nullptr,
                           int answerLimitMs = kPgAnswerTimeoutMs);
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

    // The longest the server may stay silent on a statement (or on connecting again); a
    // statement left unanswered longer closes the connection and fails with kPgUnreachable.
    int AnswerLimitMs() const { return AnswerLimitMs_; }
    void SetAnswerLimitMs(int ms) { AnswerLimitMs_ = ms; }

private:
    void Reconnect();
    void Drop();
    TPgResult ExecOnce(const std::string& sql, const TParams& params);
    // Sends what libpq holds and waits for the whole answer; false when the wait ran out or
    // was interrupted (the connection dropped).
    bool AwaitAnswer();
    // Waits until the socket is ready for `events` or the deadline passes.
    bool WaitSocket(short events, double deadlineMs) const;

    std::string ConnInfo_;
    const TPgInterrupt* Interrupt_ = nullptr;
    pg_conn* Conn_ = nullptr;
    std::string LastState_;
    int AnswerLimitMs_ = kPgAnswerTimeoutMs;
};

// Gives a connection another answer limit for a while (a migration's long steps, the window's
// quick looks).
class TPgAnswerLimit {
public:
    TPgAnswerLimit(TPgConnection& db, int ms) : Db_(db), Before_(db.AnswerLimitMs()) {
        db.SetAnswerLimitMs(ms);
    }
    ~TPgAnswerLimit() { Db_.SetAnswerLimitMs(Before_); }
    TPgAnswerLimit(const TPgAnswerLimit&) = delete;
    TPgAnswerLimit& operator=(const TPgAnswerLimit&) = delete;

private:
    TPgConnection& Db_;
    const int Before_;
};

// The failure of a statement against a unique constraint.
class TPgUniqueViolation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
