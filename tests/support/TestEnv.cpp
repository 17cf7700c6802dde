#include "tests/support/TestEnv.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/runloop/Clock.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/GlobalQueues.hpp"

namespace orvtest {

extern std::string gScratch;

namespace {
std::string gCurrent;
}

std::string scratchRoot() { return gCurrent.empty() ? gScratch : gCurrent; }

void useFreshFolders(const std::string& folder) {
    const std::string home = folder + "/home", simmac = folder + "/simmac", tmp = folder + "/tmp";
    platform::fs::makeDirs(home, 0700);
    platform::fs::makeDirs(tmp, 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("ORV_SIMMAC", simmac.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    gCurrent = folder;
}

namespace {
std::vector<std::function<void()>>& forgetters() {
    static auto* list = new std::vector<std::function<void()>>();
    return *list;
}
} // namespace

bool forgetBeforeEachTest(std::function<void()> forget) {
    forgetters().push_back(std::move(forget));
    return true;
}

void forgetProcessMemories() {
    for (const auto& forget : forgetters()) forget();
}

std::string sourceDir() {
#ifdef ORV_SOURCE_DIR
    return ORV_SOURCE_DIR;
#else
    return ".";
#endif
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* was = std::getenv(name)) old_ = was;
    ::setenv(name, value, 1);
    if (name_ == "TZ") ::tzset();
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
    if (name_ == "TZ") ::tzset();
}

VirtualTime::VirtualTime() {
    platform::MainLoop::resetForTests();
    platform::Clock::useVirtual();
}

VirtualTime::~VirtualTime() {
    platform::MainLoop::resetForTests();
    platform::Clock::useLive();
}

bool settleOffMainWork() {
    constexpr double kPatience = 60; // only ends a wait that would never end
    while (platform::waitGlobalQueuesIdle(kPatience)) {
        platform::Clock::advance(0);
        if (platform::waitGlobalQueuesIdle(0)) return true;
    }
    return false;
}

namespace {

constexpr const char* kHelperVariable = "ORV_TEST_HELPER";

std::map<std::string, HelperMain>& helpers() {
    static auto* table = new std::map<std::string, HelperMain>();
    return *table;
}

// The helper's environment: this process's, the entries given, its name.
std::vector<std::string> helperEnvironment(const std::string& name, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(std::string(kHelperVariable) + "=", 0) != 0) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    env.push_back(std::string(kHelperVariable) + "=" + name);
    return env;
}

int spawnHelper(const std::string& name, int outFd, const std::vector<std::string>& extra,
                const std::vector<std::string>& args = {}) {
    if (!helpers().count(name)) return -1;
    std::vector<std::string> env = helperEnvironment(name, extra);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::vector<std::string> words = args;
    std::vector<char*> argv = {exe.data()};
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? int(pid) : -1;
}

} // namespace

HelperRegistration::HelperRegistration(const char* name, HelperMain main) { helpers()[name] = main; }

int startHelper(const std::string& name, const std::vector<std::string>& env) { return spawnHelper(name, -1, env); }

int waitHelper(int pid) {
    if (pid <= 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HelperRun runHelper(const std::string& name, const std::vector<std::string>& env, const std::vector<std::string>& args) {
    HelperRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    const int pid = spawnHelper(name, fds[1], env, args);
    ::close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0) run.out.append(buf, size_t(n));
        else if (errno != EINTR) break;
    }
    ::close(fds[0]);
    run.exitCode = waitHelper(pid);
    return run;
}

std::optional<int> runHelperIfAsked() {
    const char* name = std::getenv(kHelperVariable);
    if (!name || !*name) return std::nullopt;
    auto it = helpers().find(name);
    if (it == helpers().end()) return 125;
    ::unsetenv(kHelperVariable);
    platform::host::setFallbackBundleIdentifier("com.zentrova.orvelline");
    platform::MainLoop::adoptCurrentThread();
    const int code = it->second();
    std::fflush(stdout);
    return code;
}

} // namespace orvtest
