#include "pgstore/PgConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/CheckError.h"

namespace {

constexpr const char* kPrefix = "postgresql:";
constexpr const char* kUniqueViolation = "23505";
// The time-out first, so that one the connection string names wins.
constexpr const char* kConnectKeys[] = {"connect_timeout", "dbname", nullptr};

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
    const std::string timeout = std::to_string(kPgConnectTimeoutSeconds);
    const char* values[] = {timeout.c_str(), connInfo.c_str(), nullptr};
    return PQconnectdbParams(kConnectKeys, values, 1);
}

TPgConnectAttempt::TPgConnectAttempt(const std::string& connInfo) : StartedMs_(SteadyMs()) {
    const std::string timeout = std::to_string(kPgConnectTimeoutSeconds);
    const char* values[] = {timeout.c_str(), connInfo.c_str(), nullptr};
    Conn_ = PQconnectStartParams(kConnectKeys, values, 1);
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

TPgConnection::TPgConnection(const std::string& connInfo) : ConnInfo_(connInfo) {
    Reconnect();
}

TPgConnection::~TPgConnection() {
    if (Conn_) PQfinish(Conn_);
}

bool TPgConnection::IsOk() const {
    return Conn_ && PQstatus(Conn_) == CONNECTION_OK;
}

int TPgConnection::BackendPid() const {
    return Conn_ ? PQbackendPID(Conn_) : 0;
}

void TPgConnection::Reconnect() {
    if (Conn_) PQfinish(Conn_);
    Conn_ = PgConnect(ConnInfo_);
    // The texts of the program are UTF-8, whatever the server's own encoding.
    if (!IsOk() || PQsetClientEncoding(Conn_, "UTF8") != 0) {
        PQfinish(Conn_);
        Conn_ = nullptr;
        RaiseError(kPgUnreachable);
    }
    // Notices (such as "relation already exists, skipping") are no concern of the user's.
    PQsetNoticeProcessor(Conn_, [](void*, const char*) {}, nullptr);
}

TPgResult TPgConnection::Exec(const std::string& sql, const TParams& params) {
    // A connection the server dropped is opened again between transactions.
    if (!IsOk() && (!Conn_ || PQtransactionStatus(Conn_) != PQTRANS_INTRANS)) Reconnect();
    // A server that went away while the connection was idle (a restart) is only noticed by the
    // next statement: outside a transaction it is sent once more on a new connection.
    const bool idle = PQtransactionStatus(Conn_) == PQTRANS_IDLE;
    try {
        return ExecOnce(sql, params);
    } catch (const TCheckError&) {
        if (!idle || IsOk()) throw;
    }
    Reconnect();
    return ExecOnce(sql, params);
}

TPgResult TPgConnection::ExecOnce(const std::string& sql, const TParams& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    // Without parameters a text may hold several statements (the schema's steps).
    PGresult* raw = params.empty()
                        ? PQexec(Conn_, sql.c_str())
                        : PQexecParams(Conn_, sql.c_str(), static_cast<int>(values.size()),
                                       nullptr, values.data(), nullptr, nullptr, 0);
    TPgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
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
        if (Conn_ && PQtransactionStatus(Conn_) != PQTRANS_IDLE) {
            PGresult* rollback = PQexec(Conn_, "ROLLBACK");
            PQclear(rollback);
        }
        throw;
    }
}
