#include "pgstore/PgConnection.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/CheckError.h"

namespace {

constexpr const char* kPrefix = "postgresql:";
constexpr const char* kUniqueViolation = "23505";
// Ours first, so that what the connection string names wins. UTF-8 because the texts of the
// program are, whatever the server's own encoding (asked for here, it costs no round trip).
// Keepalives and the TCP user time-out let the socket notice a peer that is gone; the server
// ends a statement that outlasts the answer limit, as the client gives up on it then.
constexpr const char* kConnectKeys[] = {
    "connect_timeout",  "client_encoding",  "keepalives", "keepalives_idle", "keepalives_interval",
    "keepalives_count", "tcp_user_timeout", "options",    "dbname",          nullptr};
constexpr int kKeepaliveIdleSeconds = 10;
constexpr int kKeepaliveIntervalSeconds = 3;
constexpr int kKeepaliveCount = 3;
// The wait between two looks at an interrupt while a connection is under way.
constexpr int kConnectStepMs = 50;

// The values of kConnectKeys for one connection string.
class TConnectValues {
public:
    explicit TConnectValues(const std::string& connInfo)
        : Texts_{std::to_string(kPgConnectTimeoutSeconds),
                 "UTF8",
                 "1",
                 std::to_string(kKeepaliveIdleSeconds),
                 std::to_string(kKeepaliveIntervalSeconds),
                 std::to_string(kKeepaliveCount),
                 std::to_string(kPgAnswerTimeoutMs),
                 "-c statement_timeout=" + std::to_string(kPgAnswerTimeoutMs),
                 connInfo} {
        for (const std::string& text : Texts_) Values_.push_back(text.c_str());
        Values_.push_back(nullptr);
    }
    const char* const* Values() const { return Values_.data(); }

private:
    std::vector<std::string> Texts_;
    std::vector<const char*> Values_;
};

double SteadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> PgConnInfo(const std::string& store) {
    if (!store.starts_with(kPrefix)) return std::nullopt;
    return store.substr(std::char_traits<char>::length(kPrefix));
}

pg_conn* PgConnect(const std::string& connInfo) {
    return PQconnectdbParams(kConnectKeys, TConnectValues(connInfo).Values(), 1);
}

TPgInterrupt::TPgInterrupt() : Fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TPgInterrupt::~TPgInterrupt() {
    if (Fd_ >= 0) close(Fd_);
}

void TPgInterrupt::Raise() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(Fd_, &one, sizeof one);
}

bool TPgInterrupt::Raised() const {
    pollfd watched{Fd_, POLLIN, 0};
    return poll(&watched, 1, 0) > 0;
}

TPgConnectAttempt::TPgConnectAttempt(const std::string& connInfo) : StartedMs_(SteadyMs()) {
    Conn_ = PQconnectStartParams(kConnectKeys, TConnectValues(connInfo).Values(), 1);
    // Until the first poll the connection waits to write (its connect under way).
    if (Conn_ == nullptr || PQstatus(Conn_) == CONNECTION_BAD) State_ = TState::Failed;
}

TPgConnectAttempt::~TPgConnectAttempt() {
    if (Conn_) PQfinish(Conn_);
}

TPgConnectAttempt::TState TPgConnectAttempt::Step(int waitMs) {
    while (State_ == TState::Waiting) {
        pollfd watched{PQsocket(Conn_), static_cast<short>(Reading_ ? POLLIN : POLLOUT), 0};
        const int ready = watched.fd < 0 ? -1 : poll(&watched, 1, waitMs);
        if (ready < 0) {
            State_ = TState::Failed;
        } else if (ready == 0) {
            if (SteadyMs() - StartedMs_ > kPgConnectTimeoutSeconds * 1000.0)
                State_ = TState::Failed;
            break;
        } else {
            const PostgresPollingStatusType status = PQconnectPoll(Conn_);
            if (status == PGRES_POLLING_OK) {
                State_ = TState::Connected;
            } else if (status == PGRES_POLLING_FAILED) {
                State_ = TState::Failed;
            } else {
                Reading_ = status == PGRES_POLLING_READING;
            }
        }
    }
    return State_;
}

pg_conn* TPgConnectAttempt::Take() {
    if (State_ != TState::Connected) return nullptr;
    return std::exchange(Conn_, nullptr);
}

std::string PgTextArray(const std::vector<std::string>& items) {
    std::string text = "{";
    for (const std::string& item : items) {
        if (text.size() > 1) text += ',';
        text += '"';
        for (char c : item) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "}";
}

TPgResult::TPgResult(pg_result* result) : Result_(result, PQclear) {}

int TPgResult::Rows() const {
    return PQntuples(Result_.get());
}

bool TPgResult::IsNull(int row, int column) const {
    return PQgetisnull(Result_.get(), row, column) != 0;
}

std::string TPgResult::Text(int row, int column) const {
    return std::string(PQgetvalue(Result_.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(Result_.get(), row, column)));
}

long long TPgResult::Int(int row, int column) const {
    return std::strtoll(PQgetvalue(Result_.get(), row, column), nullptr, 10);
}

double TPgResult::Real(int row, int column) const {
    return std::strtod(PQgetvalue(Result_.get(), row, column), nullptr);
}

bool TPgResult::Bool(int row, int column) const {
    return PQgetvalue(Result_.get(), row, column)[0] == 't';
}

TPgConnection::TPgConnection(const std::string& connInfo, const TPgInterrupt* interrupt,
                             int answerLimitMs)
    : ConnInfo_(connInfo), Interrupt_(interrupt), AnswerLimitMs_(answerLimitMs) {
    Reconnect();
}

TPgConnection::~TPgConnection() {
    Drop();
}

bool TPgConnection::IsOk() const {
    return Conn_ && PQstatus(Conn_) == CONNECTION_OK;
}

int TPgConnection::BackendPid() const {
    return Conn_ ? PQbackendPID(Conn_) : 0;
}

void TPgConnection::Drop() {
    if (Conn_) PQfinish(Conn_);
    Conn_ = nullptr;
}

void TPgConnection::Reconnect() {
    Drop();
    // Step by step, so that neither the answer limit nor an interrupt waits on libpq.
    const double deadline = SteadyMs() + AnswerLimitMs_;
    TPgConnectAttempt attempt(ConnInfo_);
    TPgConnectAttempt::TState state = TPgConnectAttempt::TState::Waiting;
    while (state == TPgConnectAttempt::TState::Waiting && SteadyMs() < deadline &&
           !(Interrupt_ && Interrupt_->Raised()))
        state = attempt.Step(kConnectStepMs);
    Conn_ = attempt.Take();
    // Non-blocking: a statement is sent and its answer awaited under the answer limit.
    if (!IsOk() || PQsetnonblocking(Conn_, 1) != 0) {
        Drop();
        RaiseError(kPgUnreachable);
    }
    // Notices (such as "relation already exists, skipping") are no concern of the user's.
    PQsetNoticeProcessor(Conn_, [](void*, const char*) {}, nullptr);
}

TPgResult TPgConnection::Exec(const std::string& sql, const TParams& params) {
    // A connection the server dropped is opened again between transactions.
    if (!IsOk() && (!Conn_ || PQtransactionStatus(Conn_) != PQTRANS_INTRANS)) Reconnect();
    // A server that went away while the connection was idle (a restart) is only noticed by the
    // next statement: outside a transaction it is sent once more on a new connection. One
    // that did not answer in time is not asked again.
    const bool idle = PQtransactionStatus(Conn_) == PQTRANS_IDLE;
    try {
        return ExecOnce(sql, params);
    } catch (const TCheckError&) {
        if (!idle || IsOk() || !Conn_) throw;
    }
    Reconnect();
    return ExecOnce(sql, params);
}

bool TPgConnection::WaitSocket(short events, double deadlineMs) const {
    for (;;) {
        pollfd watched[2] = {{PQsocket(Conn_), events, 0}, {-1, POLLIN, 0}};
        if (Interrupt_) watched[1].fd = Interrupt_->Fd();
        const double left = deadlineMs - SteadyMs();
        if (left <= 0) return false;
        const int ready = poll(watched, 2, static_cast<int>(left) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || watched[1].revents != 0) return false;
        if (watched[0].revents != 0) return true;
    }
}

bool TPgConnection::AwaitAnswer() {
    double deadline = SteadyMs() + AnswerLimitMs_;
    for (;;) {
        const int unsent = PQflush(Conn_);
        // A broken connection: the results say what went wrong.
        if (unsent < 0 || (unsent == 0 && !PQisBusy(Conn_))) return true;
        if (!WaitSocket(unsent ? POLLIN | POLLOUT : POLLIN, deadline)) return false;
        if (PQconsumeInput(Conn_) == 0) return true;
        // The server is there: a long answer coming slowly is not cut short.
        deadline = SteadyMs() + AnswerLimitMs_;
    }
}

TPgResult TPgConnection::ExecOnce(const std::string& sql, const TParams& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    // Without parameters a text may hold several statements (the schema's steps).
    const int sent = params.empty()
                         ? PQsendQuery(Conn_, sql.c_str())
                         : PQsendQueryParams(Conn_, sql.c_str(), static_cast<int>(values.size()),
                                             nullptr, values.data(), nullptr, nullptr, 0);
    // As one statement's answer: the first failure, or else the last result.
    PGresult* raw = nullptr;
    while (sent) {
        if (!AwaitAnswer()) {
            PQclear(raw);
            Drop();
            RaiseError(kPgUnreachable);
        }
        PGresult* next = PQgetResult(Conn_);
        if (!next) break;
        if (raw && PQresultStatus(raw) == PGRES_FATAL_ERROR) {
            PQclear(next);
        } else {
            PQclear(raw);
            raw = next;
        }
    }
    TPgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (raw && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) {
        LastState_.clear();
        return result;
    }
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    LastState_ = state ? state : "";
    const std::string message = Trimmed(raw ? PQresultErrorMessage(raw) : PQerrorMessage(Conn_));
    if (LastState_ == kUniqueViolation) throw TPgUniqueViolation(message);
    if (!IsOk()) RaiseError(kPgUnreachable);
    RaiseError(kPgFailed + message);
}

void TPgConnection::Transact(const std::function<void()>& work) {
    Exec("BEGIN");
    try {
        work();
        Exec("COMMIT");
    } catch (...) {
        if (IsOk() && PQtransactionStatus(Conn_) != PQTRANS_IDLE) {
            try {
                ExecOnce("ROLLBACK", {});
            } catch (const std::exception&) {
                // The connection is gone with the transaction, or closed for the next one.
            }
        }
        throw;
    }
}
