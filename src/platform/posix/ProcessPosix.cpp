#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fyllark::platform {

namespace {

// How often the program is checked for its end while its output is open, and after it closed.
constexpr int kOutputPollMilliseconds = 100;
constexpr int kExitPollMilliseconds = 10;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    void Close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}

// Were a descriptor for the child 0, 1 or 2 (the caller runs with a standard stream closed), the
// child's dup2 onto itself would keep its close-on-exec flag, or another dup2 would overwrite it
// before it was copied: move it above them.
bool AboveStandardStreams(Fd& fd)
{
    if (fd.Get() > STDERR_FILENO) {
        return true;
    }
    const int moved = ::fcntl(fd.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) {
        return false;
    }
    fd.Reset(moved);
    return true;
}

// Only async-signal-safe calls between fork and exec: the parent may have other threads.
[[noreturn]] void RunChild(const char* program, char* const* argv, const char* workingDirectory, int nullFd, int outFd,
                           int errorFd)
{
    ::setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(nullFd, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(outFd, STDERR_FILENO) < 0 ||
        (workingDirectory != nullptr && ::chdir(workingDirectory) != 0)) {
        const int code = errno;
        [[maybe_unused]] auto written = ::write(errorFd, &code, sizeof code);
        ::_exit(127);
    }
    ::execv(program, argv);
    const int code = errno;
    [[maybe_unused]] auto written = ::write(errorFd, &code, sizeof code);
    ::_exit(127);
}

void AppendCapped(std::string& output, const char* data, std::size_t size)
{
    if (output.size() < kMaxProcessOutput) {
        output.append(data, std::min(size, kMaxProcessOutput - output.size()));
    }
}

// Reads what is there without blocking; false once the pipe is closed on the other side.
bool DrainPipe(int fd, std::string& output)
{
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            AppendCapped(output, buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// True once the program has ended; the zombie is kept, so its process group cannot be reused
// before the group is killed.
bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return errno != EINTR;
    }
    return info.si_pid == pid;
}

// The exit status; nullopt when there is none to have (a caller that ignores SIGCHLD lets the
// system collect its children).
std::optional<int> Reap(pid_t pid)
{
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid) {
        return std::nullopt;
    }
    return status;
}

// What the watcher of a started program reports through its pipe.
struct WatchReport {
    int kind;   // kReportExecFailed, kReportExited or kReportSignalled
    int value;  // errno, exit code or signal number
};
constexpr int kReportExecFailed = 1;
constexpr int kReportExited = 2;
constexpr int kReportSignalled = 3;
// Descriptors above this are not looked for when the watcher closes what it inherited.
constexpr int kMaxInheritedDescriptors = 65536;

// The watcher: the program's parent, itself a child of init, so that the caller has nothing to
// collect once it stops watching. Only async-signal-safe calls, as in RunChild.
[[noreturn]] void RunWatcher(const char* program, char* const* argv, const char* workingDirectory, int nullFd,
                             int execRead, int execWrite, int statusWrite)
{
    // The watcher and the program may outlive the caller by hours: they keep none of its files
    // open (its display connection among them), only their own pipes.
    rlimit limit{};
    const int top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                        ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kMaxInheritedDescriptors))
                        : kMaxInheritedDescriptors;
    for (int fd = STDERR_FILENO + 1; fd < top; ++fd) {
        if (fd != nullFd && fd != execRead && fd != execWrite && fd != statusWrite) {
            ::close(fd);
        }
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &defaults, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        RunChild(program, argv, workingDirectory, nullFd, nullFd, execWrite);
    }
    ::close(execWrite);
    WatchReport report{kReportExecFailed, errno};
    if (child > 0) {
        int code = 0;
        ssize_t got = 0;
        do {
            got = ::read(execRead, &code, sizeof code);
        } while (got < 0 && errno == EINTR);
        int status = 0;
        pid_t reaped = 0;
        do {
            reaped = ::waitpid(child, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof code)) {
            report = {kReportExecFailed, code};
        } else if (reaped == child && WIFEXITED(status)) {
            report = {kReportExited, WEXITSTATUS(status)};
        } else {
            report = {kReportSignalled, reaped == child && WIFSIGNALED(status) ? WTERMSIG(status) : -1};
        }
    }
    [[maybe_unused]] auto written = ::write(statusWrite, &report, sizeof report);
    ::_exit(0);
}

// The program's path and its argument vector for execv, which points into args: never copied.
struct Arguments {
    std::string program;
    std::vector<std::string> args;
    std::vector<char*> argv;

    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    explicit Arguments(const ProcessRequest& request)
    {
        // execv would resolve a relative path in the child's working directory, not the caller's.
        std::error_code ec;
        const std::filesystem::path path =
            request.program.is_relative() ? std::filesystem::absolute(request.program, ec) : request.program;
        program = (ec ? request.program : path).string();
        args.reserve(request.arguments.size() + 1);
        args.push_back(program);
        args.insert(args.end(), request.arguments.begin(), request.arguments.end());
        argv.reserve(args.size() + 1);
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
    }
};

}  // namespace

ProcessResult StartAndWatch(const ProcessRequest& request)
{
    ProcessResult result;
    Arguments arguments(request);
    const std::string& program = arguments.program;
    const std::string workingDirectory = request.workingDirectory.string();
    Fd execRead, execWrite, statusRead, statusWrite;
    Fd nullFd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (nullFd.Get() < 0 || !MakePipe(execRead, execWrite) || !MakePipe(statusRead, statusWrite) ||
        !AboveStandardStreams(nullFd) || !AboveStandardStreams(execWrite)) {
        result.error = "Kan inte förbereda start av " + program + ": " + std::strerror(errno) + ".";
        return result;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        result.error = "Kan inte starta " + program + ": " + std::strerror(errno) + ".";
        return result;
    }
    if (middle == 0) {
        ::setsid();
        const pid_t watcher = ::fork();
        if (watcher != 0) {
            ::_exit(watcher < 0 ? 1 : 0);
        }
        RunWatcher(program.c_str(), arguments.argv.data(),
                   workingDirectory.empty() ? nullptr : workingDirectory.c_str(), nullFd.Get(), execRead.Get(),
                   execWrite.Get(), statusWrite.Get());
    }
    statusWrite.Close();
    execWrite.Close();
    execRead.Close();
    nullFd.Close();
    const std::optional<int> middleStatus = Reap(middle);
    if (middleStatus && WIFEXITED(*middleStatus) && WEXITSTATUS(*middleStatus) != 0) {
        result.error = "Kan inte starta " + program + ": ingen process för dess vakt.";
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    WatchReport report{};
    ssize_t got = -1;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{statusRead.Get(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::clamp<long long>(left, 0, 60'000)));
        if (ready > 0) {
            do {
                got = ::read(statusRead.Get(), &report, sizeof report);
            } while (got < 0 && errno == EINTR);
            break;
        }
        if (ready == 0 && left <= 0) {
            result.outcome = ProcessOutcome::TimedOut;
            return result;
        }
        if (ready < 0 && errno != EINTR) {
            result.outcome = ProcessOutcome::TimedOut;
            return result;
        }
    }
    if (got != static_cast<ssize_t>(sizeof report)) {
        result.outcome = ProcessOutcome::Signalled;
        result.error = "Hur " + program + " slutade går inte att veta: dess vakt slutade först.";
    } else if (report.kind == kReportExecFailed) {
        result.error = "Kan inte starta " + program + ": " + std::strerror(report.value) + ".";
    } else if (report.kind == kReportExited) {
        result.outcome = ProcessOutcome::Exited;
        result.exitCode = report.value;
    } else {
        result.outcome = ProcessOutcome::Signalled;
        result.exitCode = report.value;
    }
    return result;
}

ProcessResult RunProcess(const ProcessRequest& request)
{
    ProcessResult result;
    Arguments arguments(request);
    const std::string& program = arguments.program;
    const std::string workingDirectory = request.workingDirectory.string();

    Fd outRead, outWrite, errorRead, errorWrite;
    Fd nullFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (nullFd.Get() < 0 || !MakePipe(outRead, outWrite) || !MakePipe(errorRead, errorWrite) ||
        !AboveStandardStreams(nullFd) || !AboveStandardStreams(outWrite) || !AboveStandardStreams(errorWrite)) {
        result.error = "Kan inte förbereda start av " + program + ": " + std::strerror(errno) + ".";
        return result;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        result.error = "Kan inte starta " + program + ": " + std::strerror(errno) + ".";
        return result;
    }
    if (pid == 0) {
        RunChild(program.c_str(), arguments.argv.data(), workingDirectory.empty() ? nullptr : workingDirectory.c_str(),
                 nullFd.Get(), outWrite.Get(), errorWrite.Get());
    }
    // Both sides set the group, so it exists whichever runs first.
    ::setpgid(pid, pid);
    outWrite.Close();
    errorWrite.Close();
    nullFd.Close();

    int startError = 0;
    ssize_t got = 0;
    do {
        got = ::read(errorRead.Get(), &startError, sizeof startError);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof startError)) {
        Reap(pid);
        result.error = "Kan inte starta " + program + ": " + std::strerror(startError) + ".";
        return result;
    }

    ::fcntl(outRead.Get(), F_SETFL, ::fcntl(outRead.Get(), F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    bool outputOpen = true;
    bool timedOut = false;
    for (;;) {
        if (HasEnded(pid)) {
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        const int wait = static_cast<int>(std::min<long long>(left, kOutputPollMilliseconds));
        if (outputOpen) {
            pollfd pfd{outRead.Get(), POLLIN, 0};
            if (::poll(&pfd, 1, wait) > 0) {
                outputOpen = DrainPipe(outRead.Get(), result.output);
            }
        } else {
            ::poll(nullptr, 0, std::min(wait, kExitPollMilliseconds));
        }
    }
    // Ends whatever the program left running, then collects it.
    ::kill(-pid, SIGKILL);
    if (outputOpen) {
        DrainPipe(outRead.Get(), result.output);
    }
    const std::optional<int> status = Reap(pid);
    if (timedOut) {
        result.outcome = ProcessOutcome::TimedOut;
    } else if (!status) {
        result.outcome = ProcessOutcome::Signalled;
        result.error = "Hur " + program + " slutade går inte att veta: den samlades in på annat håll.";
    } else if (WIFEXITED(*status)) {
        result.outcome = ProcessOutcome::Exited;
        result.exitCode = WEXITSTATUS(*status);
    } else {
        result.outcome = ProcessOutcome::Signalled;
        result.exitCode = WIFSIGNALED(*status) ? WTERMSIG(*status) : -1;
    }
    return result;
}

}  // namespace fyllark::platform
