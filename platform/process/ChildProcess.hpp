#pragma once
// Child processes: always an executable path plus an argument list, never a
// shell string with values pasted in.
//
// Every child runs in its own process group with the signal mask and signal
// dispositions reset (the app blocks SIGTERM/SIGINT in its threads and that
// must not leak into children). stdin is /dev/null unless input is given.
// Pipes are drained on a worker from the start, so a child writing more than
// a pipe holds never stalls. The executable is looked up in the tool table
// first: macOS tool paths run their Linux or simulated-Mac stand-in, and
// "/bin/sh -c <script>" runs the real /bin/sh on a rewritten copy of the
// script (ToolTable.hpp).
//
// Timeouts read platform::Clock. In virtual time a wait ends by time only as
// the test advances the clock, so a wait that must time out runs off the main
// thread there (or the test uses live time with short durations).
// Children are always reaped: one that outlives its ChildProcess is killed as
// a group and reaped, unless abandon() handed it to the background reaper.
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class Stream {
    Null,    // /dev/null
    Pipe,    // read back through stdoutText() / stderrText()
    Merged,  // stderr only: into stdout's pipe
    Inherit, // this process's own stream
};

struct SpawnOptions {
    std::string executable;              // absolute path
    std::vector<std::string> arguments;  // without argv[0]
    std::optional<std::string> input;    // stdin bytes; absent = /dev/null
    Stream out = Stream::Pipe;
    Stream err = Stream::Pipe;
    std::map<std::string, std::string> environment; // added to the inherited one
    // Leaves the loader's variables (LD_*, DYLD_*) out of the inherited
    // environment: for code this process did not build.
    bool withoutLoaderVariables = false;
    std::string workingDirectory;        // empty = this process's
    // Detached starts only: output and errors left at Null are appended to
    // this file instead (created 0600), for a log a person can read.
    std::string logFile;
    // Output past this many bytes per stream is still drained but not kept
    // (outputOverflowed() says so); absent = all of it.
    std::optional<size_t> keepOutputBytes;
};

struct ExitStatus {
    enum class Kind { Exited, Signalled, CouldNotStart, TimedOut };
    Kind kind = Kind::CouldNotStart;
    int code = -1;      // Exited
    int signal = 0;     // Signalled; TimedOut: the signal that ended it, 0 when none did
    std::string reason; // CouldNotStart: a sentence

    static ExitStatus exited(int code) { return {Kind::Exited, code, 0, {}}; }
    static ExitStatus signalled(int sig) { return {Kind::Signalled, -1, sig, {}}; }
    static ExitStatus couldNotStart(std::string why) { return {Kind::CouldNotStart, -1, 0, std::move(why)}; }
    static ExitStatus timedOut(int sig) { return {Kind::TimedOut, -1, sig, {}}; }

    bool succeeded() const { return kind == Kind::Exited && code == 0; }
    bool started() const { return kind != Kind::CouldNotStart; }
    // "exit 3", "signal 15", "could not start: ...", "timed out".
    std::string description() const;
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status); // description()

// SIGTERM to the group, up to termWait seconds, SIGKILL, up to killWait.
struct KillLadder {
    double termWait = 1.0;
    double killWait = 1.0;
};

class ChildProcess {
public:
    // Starts at once; check started() / status().
    explicit ChildProcess(const SpawnOptions& options);
    ~ChildProcess(); // a child still running is killed as a group and reaped
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;

    bool started() const;
    int pid() const; // 0 when it did not start

    // The status once it ended (or why it did not start); absent while running.
    std::optional<ExitStatus> status() const;
    // Waits for the end; `seconds` absent waits for as long as it takes.
    // Returns the status, or nothing when the time ran out first.
    std::optional<ExitStatus> wait(std::optional<double> seconds = std::nullopt);
    // The same up to a moment on Clock::uptime(): a caller that set its limit
    // earlier loses no time to a clock moved before the wait began.
    std::optional<ExitStatus> waitUntil(double uptime);
    // Signals the child's process group; false when it already ended.
    bool signalGroup(int sig);
    // The ladder; returns the final status (TimedOut with the signal that
    // ended it, or with 0 when even SIGKILL was not enough in time).
    ExitStatus terminate(const KillLadder& ladder);

    // Lets a running child go on without this handle (a tool that is not
    // waited for); it is reaped in the background when it ends. Pipes are
    // closed, so such a child should write to Stream::Null.
    void abandon();

    // Waits until both pipes reached end of file (grandchildren may hold
    // them past the child's exit). False when the time ran out.
    bool waitForOutput(std::optional<double> seconds = std::nullopt);
    // Output read so far, decoded as UTF-8 with invalid bytes replaced.
    std::string stdoutText() const;
    std::string stderrText() const;
    std::string stdoutBytes() const;
    // A stream wrote more than the options' keepOutputBytes.
    bool outputOverflowed() const;

    struct Impl;
private:
    std::unique_ptr<Impl> impl_;
};

struct RunLimits {
    std::optional<double> timeout;    // for the exit; absent = no limit
    KillLadder ladder;                // after the timeout
    std::optional<double> outputWait; // after the exit, for the pipes; absent = until closed
};

struct RunResult {
    ExitStatus status;    // TimedOut when the timeout ran out
    std::string output;   // stdout (with stderr when merged)
    std::string errorOutput;
};

// The children this process started so far: of one executable as the caller
// named it ("/bin/ps", before the tool table resolves it), or all.
uint64_t childrenStarted(const std::string& executable = {});

// Starts, waits within the limits, kills on timeout, reaps, collects output.
RunResult runProcess(const SpawnOptions& options, const RunLimits& limits = {});

struct DetachedStart {
    bool ok = false;
    int pid = 0;
    bool ownSession = false; // false when it fell back to an ordinary child
    std::string reason;      // why it could not start
};

// Starts a child that outlives this process: a new session, descriptors >= 3
// closed, stdio /dev/null (unless a stream asks to inherit). Falls back to an
// ordinary child in its own group when that fails. It is reaped in the
// background while this process lives.
DetachedStart startDetached(const SpawnOptions& options);

} // namespace platform
