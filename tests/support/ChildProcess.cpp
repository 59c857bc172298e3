/*
 * Starts the programs under test with posix_spawn, with standard output on a pipe and standard
 * error on a file or a second pipe. ChildProcess keeps unread output in Pending_ and hands it out
 * a line at a time within a deadline. Its destructor ends the child with repeated SIGTERM and then
 * SIGKILL. RunToEnd polls both pipes until both reach their end or the guard time runs out, then
 * reaps the child and reports its exit code.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

// Handed to posix_spawn so the child gets the test's environment.
extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

// Clamped at 0, because poll treats a negative timeout as waiting for ever.
int MsLeft(Steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Starts the program with standard output and error on the given descriptors.
int Spawn(const std::vector<std::string>& argv, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 happens in the child; the copies on 1 and 2 are not close-on-exec and survive the
    // exec.
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] must be a path to the program.
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

void MakePipe(int fds[2]) {
    // Close-on-exec keeps the extra pipe ends out of the child; an inherited write end would keep
    // a pipe open and its end would never come.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
}

// Appends what the descriptor has; false at its end.
bool Drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file and a read error both end the stream.
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
}

// Asks the program to end with SIGTERM, again each second, and kills it after 30 s. Under
// ThreadSanitizer a SIGTERM that comes while the program is just starting has been seen to
// get lost; a test must not hang on it.
void EndChild(pid_t pid) {
    constexpr int kAsks = 30;
    int status = 0;
    for (int ask = 0; ask < kAsks; ++ask) {
        kill(pid, SIGTERM);
        // 100 polls 10 ms apart give one second per ask.
        for (int k = 0; k < 100; ++k) {
            if (waitpid(pid, &status, WNOHANG) == pid) return;
            usleep(10000);
        }
    }
    fprintf(stderr, "child %d did not end on SIGTERM within %d s: killed\n", static_cast<int>(pid),
            kAsks);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

int ExitCodeOf(int status) {
    // A child ended by a signal has no exit status and reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stderrFile) {
    int out[2];
    MakePipe(out);
    const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Pid_ = Spawn(argv, out[1], err);
    // The parent's write end must close, or the reader would never see the end of the output after
    // the child exits.
    close(out[1]);
    close(err);
    Out_ = out[0];
}

ChildProcess::~ChildProcess() {
    if (Pid_ > 0) EndChild(Pid_);
    if (Out_ >= 0) close(Out_);
}

void ChildProcess::Signal(int signal) {
    if (Pid_ > 0) kill(Pid_, signal);
}

std::string ChildProcess::ReadLine(int timeoutMs) {
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Lines already buffered are returned before waiting on the pipe.
        if (const size_t end = Pending_.find('\n'); end != std::string::npos) {
            std::string line = Pending_.substr(0, end);
            Pending_.erase(0, end + 1);
            return line;
        }
        pollfd fd{Out_, POLLIN, 0};
        // On timeout or end of output the partial line stays in Pending_ for a later call.
        if (poll(&fd, 1, MsLeft(deadline)) <= 0 || !Drain(Out_, Pending_)) return "";
    }
}

RunResult RunToEnd(const std::vector<std::string>& argv, int guardMs,
                   const std::function<void(const std::string& err)>& onErr) {
    int out[2], err[2];
    MakePipe(out);
    MakePipe(err);
    const int pid = Spawn(argv, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    RunResult result;
    const auto deadline = Steady::now() + std::chrono::milliseconds(guardMs);
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && MsLeft(deadline) > 0) {
        // poll ignores a negative descriptor, so a pipe that has ended is no longer watched.
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        // A timeout or interrupted poll loops back, and the condition checks the deadline again.
        if (poll(fds, 2, MsLeft(deadline)) <= 0) continue;
        // A hang-up also sets revents; the read then returns 0 and marks the pipe ended.
        if (fds[0].revents && !Drain(out[0], result.Out)) outOpen = false;
        if (fds[1].revents) {
            if (!Drain(err[0], result.Err))
                errOpen = false;
            else if (onErr)
                onErr(result.Err);
        }
    }
    // An output still open at the deadline means the child is still running, so it is killed
    // before the blocking wait.
    if (outOpen || errOpen) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A killed run reports -1 whatever status the wait gave.
    result.ExitCode = outOpen || errOpen ? -1 : ExitCodeOf(status);
    close(out[0]);
    close(err[0]);
    return result;
}
