#include "pgstore/PgConnection.h"

#include <libpq-fe.h>

#include <cstdlib>

#include "platform/CheckError.h"

namespace {

constexpr const char* kPrefix = "postgresql:";
constexpr const char* kUniqueViolation = "23505";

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
    Conn_ = PQconnectdb(ConnInfo_.c_str());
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
