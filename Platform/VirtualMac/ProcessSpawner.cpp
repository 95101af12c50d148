#include "Platform/VirtualMac/ProcessSpawner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Foundation/NullTerminatedPointers.h"

namespace virtualmac {

namespace {

// Where the child keeps what it still needs once its other descriptors are closed.
constexpr int kReport = 3;
constexpr int kProgram = 4;
// Above every number the child sets up, so that moving one never overwrites another.
constexpr int kAside = 10;

// Tells the parent why the program did not start, and ends.
[[noreturn]] void reportFailure(int descriptor) {
    const int error = errno;
    (void)!::write(descriptor, &error, sizeof error);
    ::_exit(127);
}

// After the fork: only async-signal-safe calls. Reports why the program did not start as an
// errno on `report` and ends.
[[noreturn]] void becomeProgram(char* const* argv, char* const* envp, int output, int program,
                                int report) {
    // This process's handlers are not the program's; and then nothing blocked.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &defaults, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int reportTo = report;
    const int outputAside = ::fcntl(output, F_DUPFD_CLOEXEC, kAside);
    const int programAside = program >= 0 ? ::fcntl(program, F_DUPFD_CLOEXEC, kAside) : -1;
    const int reportAside = ::fcntl(report, F_DUPFD_CLOEXEC, kAside);
    if (outputAside < 0 || (program >= 0 && programAside < 0) || reportAside < 0) {
        reportFailure(reportTo);
    }
    reportTo = reportAside;
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0 || ::dup2(input, STDIN_FILENO) != STDIN_FILENO ||
        ::dup2(outputAside, STDOUT_FILENO) != STDOUT_FILENO ||
        ::dup2(outputAside, STDERR_FILENO) != STDERR_FILENO ||
        ::dup3(reportAside, kReport, O_CLOEXEC) != kReport) {
        reportFailure(reportTo);
    }
    reportTo = kReport;
    if ((program >= 0 && ::dup3(programAside, kProgram, O_CLOEXEC) != kProgram) ||
        ::close_range(program >= 0 ? kProgram + 1 : kProgram, ~0U, 0) != 0 ||
        ::setpgid(0, 0) != 0 || ::chdir("/") != 0) {
        reportFailure(reportTo);
    }
    if (program < 0) {
        ::execve(argv[0], argv, envp);
    } else {
        ::execveat(kProgram, "", argv, envp, AT_EMPTY_PATH);
        // A script: its interpreter opens it again as /dev/fd/4, which must stay open.
        if (errno == ENOENT && ::fcntl(kProgram, F_SETFD, 0) == 0) {
            ::execveat(kProgram, "", argv, envp, AT_EMPTY_PATH);
        }
    }
    reportFailure(reportTo);
}

}  // namespace

pid_t spawnProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                   int output, int program) {
    const auto argv = platform::foundation::nullTerminatedPointers(arguments);
    const auto envp = platform::foundation::nullTerminatedPointers(environment);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    // No handler of this process runs in the child before it has reset them all.
    sigset_t all;
    sigset_t saved;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeProgram(argv.data(), envp.data(), output, program, report[1]);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        errno = forkError;
        return -1;
    }
    int error = 0;
    ssize_t count = 0;
    while ((count = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (count == static_cast<ssize_t>(sizeof error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = error;
        return -1;
    }
    return pid;
}

}  // namespace virtualmac
