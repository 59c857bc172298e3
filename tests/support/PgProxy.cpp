/*
 * Forwards TCP connections on a loopback port to the cluster's Unix socket, so that tests can
 * inject network faults. The constructor binds a kernel-chosen port and starts an acceptor thread,
 * and each accepted client gets its own pump thread with a fresh server connection. Both kinds of
 * thread poll in short slices and read the atomic flags Stop_, Frozen_ and LoseCommit_ between
 * slices, so Freeze, Thaw and LoseNextCommitAnswer take effect within about kLookMs. The
 * destructor sets Stop_ and joins every thread.
 */
#include "support/PgProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "support/PgCluster.h"

namespace {

constexpr int kLookMs = 20;  // how often a pump looks at the proxy's state

bool SendAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a peer that hung up return an error instead of raising SIGPIPE; after
        // a short send the loop sends the rest.
        const ssize_t sent = send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= sent;
    }
    return true;
}

int ConnectUnix(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// .s.PGSQL.5432 is the socket name libpq looks for when port 5432 is used with a socket directory
// as host.
PgProxy::PgProxy() : SocketPath_(PgCluster::Shared().Folder() + "/.s.PGSQL.5432") {
    Listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 in the zeroed address, so the kernel picks a free one, which getsockname
    // reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(Listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(Listen_, 16) != 0 ||
        getsockname(Listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the proxy cannot listen");
    Port_ = ntohs(address.sin_port);
    Acceptor_ = std::thread([this] { Accept(); });
}

PgProxy::~PgProxy() {
    Stop_ = true;
    Acceptor_.join();
    // Acceptor_ is joined first, so Pumps_ can no longer grow while it is walked.
    for (std::thread& pump : Pumps_) pump.join();
    close(Listen_);
}

std::string PgProxy::Through(const std::string& connInfo) const {
    return connInfo + " host=127.0.0.1 port=" + std::to_string(Port_) +
           " sslmode=disable gssencmode=disable";
}

void PgProxy::Accept() {
    while (!Stop_) {
        pollfd watched{Listen_, POLLIN, 0};
        // The timeout keeps the loop checking Stop_ instead of blocking in accept.
        if (poll(&watched, 1, kLookMs) <= 0) continue;
        const int client = accept4(Listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ConnectUnix(SocketPath_);
        // If the server cannot be reached, the client is dropped at once.
        if (server < 0) {
            close(client);
            continue;
        }
        // Lock_ is held while Pumps_ grows.
        std::lock_guard lock(Lock_);
        Pumps_.emplace_back([this, client, server] { Pump(client, server); });
    }
}

void PgProxy::Pump(int client, int server) {
    bool commitSent = false;  // on this connection, the COMMIT whose answer is to be lost
    char buffer[65536];
    while (!Stop_) {
        // While frozen, neither side is read, so data waits in the kernel buffers and both
        // connections stay open.
        if (Frozen_) {
            usleep(kLookMs * 1000);
            continue;
        }
        pollfd watched[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(watched, 2, kLookMs) <= 0) continue;
        if (watched[0].revents) {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            // exchange clears the flag, so only one connection is marked: the first one to send a
            // chunk containing COMMIT after the request.
            if (memmem(buffer, static_cast<std::size_t>(got), "COMMIT", 6) &&
                LoseCommit_.exchange(false))
                commitSent = true;
            if (!SendAll(server, buffer, got)) break;
        }
        if (watched[1].revents) {
            const ssize_t got = recv(server, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            // The first server bytes after the marked COMMIT are dropped and the connection is
            // cut, so the client never sees the answer.
            if (commitSent) {
                ++Lost_;
                break;
            }
            if (!SendAll(client, buffer, got)) break;
        }
    }
    close(client);
    close(server);
}
