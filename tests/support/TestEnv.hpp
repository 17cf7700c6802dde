#pragma once
// Test environment: every test gets a fresh HOME, ORV_SIMMAC and TMPDIR under
// the build tree (set by the test main), whether alone in its process or not.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvtest {

std::string scratchRoot(); // the running test's own folder
// Points HOME, ORV_SIMMAC and TMPDIR into `folder` (made fresh) and makes it
// the scratch root (the test main does this before every test).
void useFreshFolders(const std::string& folder);
std::string sourceDir();   // the repository (fixtures)

// Process-wide memories a fresh process starts without (counters, caches,
// positions in scripted lists): the test main forgets them before every test,
// once its folders are made, so tests sharing a process start as if alone.
// Register at static initialisation.
bool forgetBeforeEachTest(std::function<void()> forget);
void forgetProcessMemories();

// Sets one environment variable for a test's scope and puts back what was
// there (or its absence) afterwards, so tests sharing a process see none of it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Switches the clock to virtual time for one test and back afterwards.
struct VirtualTime {
    VirtualTime();
    ~VirtualTime();
};

// Lets work handed to the global queues land (virtual time waits for serial
// queues only): waits for them to go idle (a generous real-time bound), then
// runs what they posted to the main loop at the present virtual instant,
// until that hands nothing more off. False when they never went idle.
bool settleOffMainWork();

// A helper: code a test runs in another process of this test binary, started
// afresh by exec (never a bare fork of a process whose threads may hold
// locks), with the test's HOME, ORV_SIMMAC and TMPDIR. Its return value is
// the exit code; what it prints to stdout comes back to the test.
//   ORV_TEST_HELPER(writesLines) { ...; return 0; }
//   auto run = orvtest::runHelper("writesLines");
using HelperMain = int (*)();
struct HelperRegistration {
    HelperRegistration(const char* name, HelperMain main);
};
#define ORV_TEST_HELPER(name)                                                          \
    static int name##_helperMain();                                                    \
    static const ::orvtest::HelperRegistration name##_helper(#name, name##_helperMain); \
    static int name##_helperMain()

struct HelperRun {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out;
};
// Runs the helper to its end; `env` adds "NAME=value" entries to the
// environment it inherits (its arguments, read with getenv); `args` follow
// the program path on its command line (what the process reads as its own).
HelperRun runHelper(const std::string& name, const std::vector<std::string>& env = {},
                    const std::vector<std::string>& args = {});
// Starts it beside the test (its output goes to the test's); waitHelper
// returns its exit code.
int startHelper(const std::string& name, const std::vector<std::string>& env = {});
int waitHelper(int pid);

// The test main's entry for a helper process: its exit code, or nothing when
// this process is not one.
std::optional<int> runHelperIfAsked();

} // namespace orvtest
