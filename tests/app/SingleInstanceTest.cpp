/*
 * Tests the single-instance guard. A second guard on the same name and folder is Busy while the
 * first holds it, while the holder itself may acquire again and a different name is separate. The
 * marker is the file "<name>.<uid>.lock" in the folder. The tests also check that a SIGKILLed
 * holder frees it, that spawned programs do not keep it, and that a missing folder is Failed.
 */
#include "app/SingleInstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/TempDir.h"

extern char** environ;

namespace {

constexpr const char* kName = "rtu-utility";

class SingleInstanceTest : public ::testing::Test {
protected:
    // Whether the process runs the named program (its exec is done), waiting up to 60 s.
    static bool WaitUntilRunning(pid_t pid, const std::string& program) {
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        // 6000 tries 10 ms apart make the 60 s. The test passes once /proc/<pid>/exe ends in "/"
        // plus the program name.
        for (int i = 0; i < 6000; ++i) {
            char target[4096];
            const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
            if (size > 0) {
                const std::string path(target, static_cast<std::size_t>(size));
                if (path.size() > program.size() &&
                    path.compare(path.size() - program.size() - 1, std::string::npos,
                                 "/" + program) == 0)
                    return true;
            }
            ::usleep(10000);
        }
        return false;
    }

    // A child process that takes the marker and then waits to be killed; answers its pid once
    // it holds the marker, or -1.
    pid_t StartHolder() {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            TSingleInstanceGuard guard;
            // The child sends one byte, 1 when it holds the marker. On failure it exits, and
            // otherwise it pauses until killed.
            char answer = guard.Acquire(kName, Folder_.Path()) == TInstanceLock::Acquired;
            if (::write(ready[1], &answer, 1) != 1 || !answer) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        // A failed or short read counts as not held, and that child is reaped before answering -1.
        bool held = ::read(ready[0], &answer, 1) == 1 && answer;
        ::close(ready[0]);
        if (held) return pid;
        ::waitpid(pid, nullptr, 0);
        return -1;
    }

    static void KillHard(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    TempDir Folder_;
};

TEST_F(SingleInstanceTest, SecondRunIsRefusedUntilTheFirstReleases) {
    TSingleInstanceGuard first, second;
    ASSERT_EQ(first.Acquire(kName, Folder_.Path()), TInstanceLock::Acquired);
    EXPECT_EQ(first.LockFile(), Folder_ / ("rtu-utility." + std::to_string(::getuid()) + ".lock"));
    // Acquiring again through the same guard is not refused.
    EXPECT_EQ(first.Acquire(kName, Folder_.Path()), TInstanceLock::Acquired);  // still ours

    EXPECT_EQ(second.Acquire(kName, Folder_.Path()), TInstanceLock::Busy);
    EXPECT_FALSE(second.Held());
    // A different program name uses its own marker, so it is free.
    EXPECT_EQ(second.Acquire("other-program", Folder_.Path()), TInstanceLock::Acquired);
    second.Release();

    first.Release();
    EXPECT_EQ(second.Acquire(kName, Folder_.Path()), TInstanceLock::Acquired);
}

TEST_F(SingleInstanceTest, KilledHolderDoesNotBlockTheNextRun) {
    pid_t holder = StartHolder();
    ASSERT_GT(holder, 0);
    TSingleInstanceGuard guard;
    EXPECT_EQ(guard.Acquire(kName, Folder_.Path()), TInstanceLock::Busy);

    // SIGKILL gives the holder no chance to release; the marker must still come free.
    KillHard(holder);
    EXPECT_EQ(guard.Acquire(kName, Folder_.Path()), TInstanceLock::Acquired);
}

TEST_F(SingleInstanceTest, ProgramsStartedByTheHolderDoNotInheritTheMarker) {
    pid_t helper = -1;
    {
        TSingleInstanceGuard guard;
        ASSERT_EQ(guard.Acquire(kName, Folder_.Path()), TInstanceLock::Acquired);
        char sleep[] = "sleep", seconds[] = "60";
        char* argv[] = {sleep, seconds, nullptr};
        ASSERT_EQ(::posix_spawnp(&helper, "sleep", nullptr, nullptr, argv, environ), 0);
        // Until its exec the child still shares the lock (a spawn may fork first, as it does
        // under the sanitizers): the marker is only checked once the helper program runs.
        ASSERT_TRUE(WaitUntilRunning(helper, "sleep"));
    }
    TSingleInstanceGuard next;
    EXPECT_EQ(next.Acquire(kName, Folder_.Path()), TInstanceLock::Acquired);
    KillHard(helper);
}

TEST_F(SingleInstanceTest, MissingFolderIsAFailureNotABusyMarker) {
    TSingleInstanceGuard guard;
    // A folder that does not exist must answer Failed, not Busy.
    EXPECT_EQ(guard.Acquire(kName, Folder_ / "missing"), TInstanceLock::Failed);
    EXPECT_FALSE(guard.Held());
}

}  // namespace
