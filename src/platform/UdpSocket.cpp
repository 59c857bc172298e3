/*
 * Wraps one non-blocking IPv4 datagram socket. Open binds it and reads back the real port,
 * ReceiveFrom takes one datagram per call into a reused buffer, and SendTo sends to dotted-quad
 * peers. Fd_ at -1 is the closed state that every method checks; Close resets it along with the
 * port. Open and the destructor both call Close, so reopening never leaks a descriptor. Only Open
 * throws; receive and send failures come back as false.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void RaiseErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

UdpSocket::~UdpSocket() {
    Close();
}

void UdpSocket::Open(int port) {
    Close();
    if (port < 0 || port > 65535) {
        // An out-of-range port is reported through the same system_error path as a failed bind,
        // with EINVAL.
        errno = EINVAL;
        RaiseErrno("bind");
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) RaiseErrno("socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof local;
    // getsockname after bind reads back the port actually bound, so Open(0) ends up holding the
    // one the system chose.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // close may change errno, so the bind or getsockname error is saved and restored before it
        // is raised.
        const int error = errno;
        ::close(fd);
        errno = error;
        RaiseErrno("bind");
    }
    // A burst of registrations after a power cut arrives faster than one thread takes it: the
    // default queue holds a few hundred datagrams, this one thousands. The system caps the
    // size at its own limit, which is as far as an unprivileged program can go.
    const int bufferSize = kReceiveBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    Fd_ = fd;
    Port_ = ntohs(local.sin_port);
    // Sized to the largest IPv4 payload, so one recvfrom takes a whole datagram.
    Buffer_.resize(kMaxDatagram);
}

void UdpSocket::Close() {
    if (Fd_ >= 0) ::close(Fd_);
    Fd_ = -1;
    Port_ = 0;
}

bool UdpSocket::ReceiveFrom(std::string& bytes, std::string& address, int& port) {
    if (Fd_ < 0) return false;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(Fd_, Buffer_.data(), Buffer_.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    // On this non-blocking socket an empty queue fails here, which callers read as nothing
    // waiting.
    if (n < 0) return false;
    bytes.assign(Buffer_.data(), static_cast<size_t>(n));
    char text[INET_ADDRSTRLEN] = {};
    address = from.sin_family == AF_INET && ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text)
                  ? text
                  : "";
    port = ntohs(from.sin_port);
    return true;
}

bool UdpSocket::SendTo(const std::string& address, int port, std::string_view bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (Fd_ < 0) {
        LastError_ = EBADF;
        return false;
    }
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
        LastError_ = EINVAL;
        return false;
    }
    to.sin_port = htons(static_cast<uint16_t>(port));
    const ssize_t n = ::sendto(Fd_, bytes.data(), bytes.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A short send sets no errno, so it is reported as EMSGSIZE.
    if (n < 0 || static_cast<size_t>(n) != bytes.size()) {
        LastError_ = n < 0 ? errno : EMSGSIZE;
        return false;
    }
    return true;
}
