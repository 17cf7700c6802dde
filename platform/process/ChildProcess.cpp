#include "platform/process/ChildProcess.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Ending.hpp"

extern char** environ;

namespace platform {

std::string ExitStatus::description() const {
    switch (kind) {
    case Kind::Exited: return "exit " + std::to_string(code);
    case Kind::Signalled: return "signal " + std::to_string(signal);
    case Kind::CouldNotStart: return "could not start: " + reason;
    case Kind::TimedOut: return "timed out";
    }
    return {};
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) { return out << status.description(); }

namespace {

// ---- waiting on the process clock --------------------------------------------

// Calls `slice(ms)` until it returns true or the deadline on the process clock
// passes. Live time waits out the whole remainder in one slice; virtual time
// only moves when a test advances it, so it is re-read every few milliseconds.
template <class Slice>
bool waitOnClockUntil(std::optional<double> deadline, Slice slice) {
    for (;;) {
        int ms = -1;
        if (deadline) {
            double left = *deadline - Clock::uptime();
            if (left <= 0) return slice(0);
            ms = Clock::isVirtual() ? 10 : static_cast<int>(std::min(left * 1000.0 + 1.0, 60'000.0));
        } else if (Clock::isVirtual()) {
            ms = 10;
        }
        if (slice(ms)) return true;
    }
}

template <class Slice>
bool waitOnClock(std::optional<double> seconds, Slice slice) {
    std::optional<double> deadline;
    if (seconds) deadline = Clock::uptime() + std::max(0.0, *seconds);
    return waitOnClockUntil(deadline, slice);
}

int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

ExitStatus fromWaitStatus(int st) {
    if (WIFEXITED(st)) return ExitStatus::exited(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) return ExitStatus::signalled(WTERMSIG(st));
    return ExitStatus::exited(-1);
}

// Children nobody waits for any more are reaped here, off every caller's
// path; one still running as the process ends is left to it.
void reapInBackground(pid_t pid) {
    const int pidfd = pidfdOpen(pid);
    const bool started = ending::startThread("child reaper", [pid, pidfd] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        if (pidfd >= 0) {
            pollfd fds[2] = {{pidfd, POLLIN, 0}, {ending::stoppingFd(), POLLIN, 0}};
            while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            const bool exited = fds[0].revents != 0;
            ::close(pidfd);
            if (!exited) return;
        }
        int st;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    });
    if (!started && pidfd >= 0) ::close(pidfd);
}

std::string startFailure(const std::string& exe, int err) {
    switch (err) {
    case ENOENT: return exe + " does not exist.";
    case EACCES: return exe + " is not executable.";
    case ENOEXEC: return exe + " is not a program this system can run.";
    case ENOTDIR: return "A part of " + exe + " is not a folder.";
    default: return exe + " could not be started: " + std::strerror(err) + ".";
    }
}

// ---- what to run -------------------------------------------------------------

struct Prepared {
    std::string named; // as the caller named it
    std::string executable;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string failure; // non-empty: could not start
};

Prepared prepare(const SpawnOptions& options) {
    Prepared p;
    if (options.executable.empty() || options.executable[0] != '/') {
        p.failure = "\"" + options.executable + "\" is not an absolute path to a program.";
        return p;
    }
    p.named = options.executable;
    ToolResolution tool = ToolTable::shared().resolve(options.executable);
    if (!tool.missing.empty()) {
        p.failure = tool.missing;
        return p;
    }
    p.executable = tool.executable;
    p.argv.push_back(tool.executable);
    p.argv.insert(p.argv.end(), options.arguments.begin(), options.arguments.end());

    std::map<std::string, std::string> extra = options.environment;
    bool shellScript = options.executable == "/bin/sh" && options.arguments.size() >= 2 &&
                       options.arguments[0] == "-c";
    if (shellScript) {
        // The caller's script text stays as built; only the copy that runs
        // has the macOS tool paths replaced.
        std::string error;
        auto script = ToolTable::shared().rewriteScript(options.arguments[1], &error);
        if (!script) {
            p.failure = error;
            return p;
        }
        p.argv[2] = *script;
        extra.try_emplace("PATH", ToolTable::shellPath());
    }
    // Tools of the simulated Mac find it through ORV_SIMMAC.
    if (!::getenv("ORV_SIMMAC")) extra.try_emplace("ORV_SIMMAC", fs::simmacRoot());

    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string key = entry.substr(0, entry.find('='));
        if (options.withoutLoaderVariables && (key.rfind("LD_", 0) == 0 || key.rfind("DYLD_", 0) == 0)) continue;
        if (!extra.count(key)) p.env.push_back(std::move(entry));
    }
    for (const auto& [key, value] : extra) p.env.push_back(key + "=" + value);
    return p;
}

std::vector<char*> cStrings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// RAII holders for the spawn attribute objects.
struct SpawnAttrs {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnAttrs() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnAttrs() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnAttrs(const SpawnAttrs&) = delete;
    SpawnAttrs& operator=(const SpawnAttrs&) = delete;

    // Signal mask and dispositions back to defaults; own group or own session.
    void setBasics(bool newSession) {
        sigset_t none, all;
        sigemptyset(&none);
        // Every bit, the C library's reserved signals included: left out,
        // they reach the program ignored.
        std::memset(&all, 0xff, sizeof all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (newSession) {
            flags |= POSIX_SPAWN_SETSID;
        } else {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attr, 0);
        }
        posix_spawnattr_setflags(&attr, flags);
    }
    void openNull(int fd, int mode) { posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", mode, 0); }
};

std::mutex gStartedLock;
std::map<std::string, uint64_t> gStarted;

int spawnWith(SpawnAttrs& sa, Prepared& p, const std::string& cwd, pid_t& pid) {
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&sa.actions, cwd.c_str());
    auto argv = cStrings(p.argv);
    auto envp = cStrings(p.env);
    const int rc = posix_spawn(&pid, p.executable.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
    if (rc == 0) {
        std::lock_guard hold(gStartedLock);
        ++gStarted[p.named];
    }
    return rc;
}

struct Pipe {
    int read = -1, write = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    static void closeFd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

} // namespace

// ---- the child -----------------------------------------------------------------

struct ChildProcess::Impl {
    pid_t pid = 0;
    int pidfd = -1;
    std::optional<ExitStatus> status;
    bool abandoned = false;

    // The drainer owns the parent's pipe ends from the start.
    ending::OwnedThread drainer;
    int wakeFd = -1;
    std::atomic<bool> stop{false};
    int outFd = -1, errFd = -1, inFd = -1;
    std::string input;
    size_t inputSent = 0;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string out, err;
    bool outOpen = false, errOpen = false;
    size_t keepBytes = std::string::npos;
    bool overflowed = false;

    void drain() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr); // SIGPIPE from stdin stays here
        char buf[65536];
        while (!stop) {
            pollfd fds[4];
            int n = 0;
            fds[n++] = {wakeFd, POLLIN, 0};
            int outAt = -1, errAt = -1, inAt = -1;
            if (outFd >= 0) outAt = n, fds[n++] = {outFd, POLLIN, 0};
            if (errFd >= 0) errAt = n, fds[n++] = {errFd, POLLIN, 0};
            if (inFd >= 0) inAt = n, fds[n++] = {inFd, POLLOUT, 0};
            if (n == 1) break;
            if (::poll(fds, n, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            auto readInto = [&](int at, int& fd, std::string& sink, bool& open) {
                if (at < 0 || !(fds[at].revents & (POLLIN | POLLHUP | POLLERR))) return;
                ssize_t r = ::read(fd, buf, sizeof buf);
                if (r < 0 && (errno == EINTR || errno == EAGAIN)) return;
                std::lock_guard lock(mutex);
                if (r > 0) {
                    const size_t room = keepBytes - std::min(keepBytes, sink.size());
                    sink.append(buf, std::min(room, static_cast<size_t>(r)));
                    overflowed |= static_cast<size_t>(r) > room;
                } else {
                    Pipe::closeFd(fd);
                    open = false;
                }
                changed.notify_all();
            };
            readInto(outAt, outFd, out, outOpen);
            readInto(errAt, errFd, err, errOpen);
            if (inAt >= 0 && fds[inAt].revents) {
                ssize_t w = inputSent < input.size()
                                ? ::write(inFd, input.data() + inputSent, input.size() - inputSent)
                                : 0;
                if (w > 0) inputSent += static_cast<size_t>(w);
                if ((w < 0 && errno != EINTR && errno != EAGAIN) || inputSent >= input.size())
                    Pipe::closeFd(inFd);
            }
        }
        std::lock_guard lock(mutex);
        Pipe::closeFd(outFd);
        Pipe::closeFd(errFd);
        Pipe::closeFd(inFd);
        outOpen = errOpen = false;
        changed.notify_all();
    }

    // Collects the exit status without blocking; true once it is known.
    bool reap() {
        if (status) return true;
        if (abandoned) return false;
        int st;
        pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            status = fromWaitStatus(st);
            return true;
        }
        if (r < 0 && errno == ECHILD) { // reaped elsewhere: the status is lost
            status = ExitStatus::exited(-1);
            return true;
        }
        return false;
    }

    std::optional<ExitStatus> waitFor(std::optional<double> seconds) {
        std::optional<double> deadline;
        if (seconds) deadline = Clock::uptime() + std::max(0.0, *seconds);
        return waitUntil(deadline);
    }

    std::optional<ExitStatus> waitUntil(std::optional<double> deadline) {
        if (pid <= 0 || abandoned) return status;
        bool done = waitOnClockUntil(deadline, [&](int ms) {
            if (reap()) return true;
            if (ms == 0) return false;
            if (pidfd >= 0) {
                pollfd p{pidfd, POLLIN, 0};
                ::poll(&p, 1, ms);
            } else {
                pollfd none{-1, 0, 0};
                ::poll(&none, 1, std::min(ms < 0 ? 10 : ms, 10)); // no pidfd: look again shortly
            }
            return reap();
        });
        return done ? status : std::nullopt;
    }

    void stopDrainer() {
        if (!drainer.joinable()) return;
        stop = true;
        uint64_t one = 1;
        ssize_t w = ::write(wakeFd, &one, sizeof one);
        (void)w;
        drainer.join();
    }

    ~Impl() {
        // Looked at first: a child reaped already may have given its group id to another process.
        if (pid > 0 && !abandoned && !reap()) {
            ::killpg(pid, SIGKILL);
            if (!waitFor(1.0)) reapInBackground(pid);
        }
        stopDrainer();
        if (pidfd >= 0) ::close(pidfd);
        if (wakeFd >= 0) ::close(wakeFd);
        Pipe::closeFd(outFd);
        Pipe::closeFd(errFd);
        Pipe::closeFd(inFd);
    }
};

ChildProcess::ChildProcess(const SpawnOptions& options) : impl_(std::make_unique<Impl>()) {
    auto& im = *impl_;
    if (options.keepOutputBytes) im.keepBytes = *options.keepOutputBytes;
    Prepared p = prepare(options);
    if (!p.failure.empty()) {
        im.status = ExitStatus::couldNotStart(p.failure);
        return;
    }
    Pipe in, out, err;
    auto closeAll = [&] {
        for (Pipe* pp : {&in, &out, &err}) {
            Pipe::closeFd(pp->read);
            Pipe::closeFd(pp->write);
        }
    };
    bool wantOut = options.out == Stream::Pipe || options.out == Stream::Merged;
    bool wantErr = options.err == Stream::Pipe;
    if ((options.input && !in.open()) || (wantOut && !out.open()) || (wantErr && !err.open())) {
        closeAll();
        im.status = ExitStatus::couldNotStart(std::string("No pipe for the child: ") + std::strerror(errno) + ".");
        return;
    }

    SpawnAttrs sa;
    sa.setBasics(false);
    if (options.input)
        posix_spawn_file_actions_adddup2(&sa.actions, in.read, 0);
    else
        sa.openNull(0, O_RDONLY);
    if (wantOut)
        posix_spawn_file_actions_adddup2(&sa.actions, out.write, 1);
    else if (options.out == Stream::Null)
        sa.openNull(1, O_WRONLY);
    if (wantErr)
        posix_spawn_file_actions_adddup2(&sa.actions, err.write, 2);
    else if (options.err == Stream::Merged)
        posix_spawn_file_actions_adddup2(&sa.actions, 1, 2);
    else if (options.err == Stream::Null)
        sa.openNull(2, O_WRONLY);

    pid_t pid = 0;
    int rc = spawnWith(sa, p, options.workingDirectory, pid);
    Pipe::closeFd(in.read);
    Pipe::closeFd(out.write);
    Pipe::closeFd(err.write);
    if (rc != 0) {
        closeAll();
        im.status = ExitStatus::couldNotStart(startFailure(p.executable, rc));
        return;
    }
    im.pid = pid;
    im.pidfd = pidfdOpen(pid);

    im.outFd = out.read;
    im.errFd = err.read;
    im.outOpen = out.read >= 0;
    im.errOpen = err.read >= 0;
    if (options.input) {
        im.inFd = in.write;
        im.input = *options.input;
        fcntl(im.inFd, F_SETFL, fcntl(im.inFd, F_GETFL) | O_NONBLOCK);
    }
    if (im.outFd >= 0 || im.errFd >= 0 || im.inFd >= 0) {
        im.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // The drain ends with the child's pipes; at the end a wake stops it as
        // stopDrainer would.
        const bool started = im.drainer.start("process.drain", [&im] { im.drain(); }, [&im] {
            im.stop = true;
            const uint64_t one = 1;
            (void)!::write(im.wakeFd, &one, sizeof one);
        });
        if (!started) {
            // The app is ending: nobody reads what the child writes, so it goes.
            ::killpg(im.pid, SIGKILL);
        }
    }
}

ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

bool ChildProcess::started() const { return impl_ && impl_->pid > 0; }
int ChildProcess::pid() const { return impl_ ? impl_->pid : 0; }

std::optional<ExitStatus> ChildProcess::status() const { return impl_->status; }

std::optional<ExitStatus> ChildProcess::wait(std::optional<double> seconds) { return impl_->waitFor(seconds); }
std::optional<ExitStatus> ChildProcess::waitUntil(double uptime) { return impl_->waitUntil(uptime); }

bool ChildProcess::signalGroup(int sig) {
    auto& im = *impl_;
    if (im.pid <= 0 || im.abandoned || im.reap()) return false;
    // Not reaped yet, so the group id cannot belong to anyone else.
    return ::killpg(im.pid, sig) == 0;
}

ExitStatus ChildProcess::terminate(const KillLadder& ladder) {
    auto& im = *impl_;
    if (im.pid <= 0 || im.reap()) return *im.status;
    if (im.abandoned) return ExitStatus::timedOut(0);
    signalGroup(SIGTERM);
    if (im.waitFor(ladder.termWait)) return ExitStatus::timedOut(SIGTERM);
    signalGroup(SIGKILL);
    if (im.waitFor(ladder.killWait)) return ExitStatus::timedOut(SIGKILL);
    // Stuck past SIGKILL (uninterruptible sleep): reaped once it goes.
    reapInBackground(im.pid);
    im.status = ExitStatus::timedOut(0);
    return *im.status;
}

void ChildProcess::abandon() {
    auto& im = *impl_;
    if (im.pid <= 0 || im.reap()) return;
    reapInBackground(im.pid);
    im.abandoned = true; // no longer ours to wait for or signal
    im.stopDrainer();
}

bool ChildProcess::waitForOutput(std::optional<double> seconds) {
    auto& im = *impl_;
    std::unique_lock lock(im.mutex);
    return waitOnClock(seconds, [&](int ms) {
        auto closed = [&] { return !im.outOpen && !im.errOpen; };
        if (closed()) return true;
        if (ms == 0) return false;
        if (ms < 0)
            im.changed.wait(lock, closed);
        else
            im.changed.wait_for(lock, std::chrono::milliseconds(ms), closed);
        return closed();
    });
}

std::string ChildProcess::stdoutText() const {
    std::lock_guard lock(impl_->mutex);
    return intl::repairUtf8(impl_->out);
}

std::string ChildProcess::stderrText() const {
    std::lock_guard lock(impl_->mutex);
    return intl::repairUtf8(impl_->err);
}

std::string ChildProcess::stdoutBytes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->out;
}

bool ChildProcess::outputOverflowed() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->overflowed;
}

uint64_t childrenStarted(const std::string& executable) {
    std::lock_guard hold(gStartedLock);
    if (!executable.empty()) {
        const auto it = gStarted.find(executable);
        return it == gStarted.end() ? 0 : it->second;
    }
    uint64_t all = 0;
    for (const auto& [name, n] : gStarted) all += n;
    return all;
}

RunResult runProcess(const SpawnOptions& options, const RunLimits& limits) {
    RunResult result;
    ChildProcess child(options);
    if (!child.started()) {
        result.status = *child.status();
        return result;
    }
    auto status = child.wait(limits.timeout);
    std::optional<double> outputWait = limits.outputWait;
    if (!status) {
        status = child.terminate(limits.ladder);
        // The group is gone; what a stray holder keeps open is not waited for long.
        outputWait = std::min(outputWait.value_or(limits.ladder.killWait), limits.ladder.killWait);
    }
    child.waitForOutput(outputWait);
    result.status = *status;
    result.output = child.stdoutText();
    result.errorOutput = child.stderrText();
    return result;
}

// ---- detached ------------------------------------------------------------------

namespace {
bool isStartFailureOfTheProgram(int err) {
    return err == ENOENT || err == EACCES || err == ENOEXEC || err == ENOTDIR || err == ELOOP ||
           err == ENAMETOOLONG;
}
} // namespace

DetachedStart startDetached(const SpawnOptions& options) {
    DetachedStart result;
    Prepared p = prepare(options);
    if (!p.failure.empty()) {
        result.reason = p.failure;
        return result;
    }
    auto attempt = [&](bool newSession) {
        SpawnAttrs sa;
        sa.setBasics(newSession);
        sa.openNull(0, O_RDONLY);
        const auto quiet = [&](int fd) {
            if (options.logFile.empty()) sa.openNull(fd, O_WRONLY);
            else posix_spawn_file_actions_addopen(&sa.actions, fd, options.logFile.c_str(),
                                                  O_WRONLY | O_CREAT | O_APPEND, 0600);
        };
        if (options.out != Stream::Inherit) quiet(1);
        if (options.err == Stream::Merged)
            posix_spawn_file_actions_adddup2(&sa.actions, 1, 2);
        else if (options.err != Stream::Inherit)
            quiet(2);
        if (newSession) posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3);
        pid_t pid = 0;
        int rc = spawnWith(sa, p, options.workingDirectory, pid);
        return std::make_pair(rc, pid);
    };
    auto [rc, pid] = attempt(true);
    result.ownSession = rc == 0;
    if (rc != 0 && !isStartFailureOfTheProgram(rc)) std::tie(rc, pid) = attempt(false);
    if (rc != 0) {
        result.reason = startFailure(p.executable, rc);
        return result;
    }
    result.ok = true;
    result.pid = pid;
    reapInBackground(pid);
    return result;
}

} // namespace platform
