// The remote verbs across real processes and real users: the app runs as a
// second user (nobody) on its own simulated Mac; a command-line run of that
// user gets its answer, a request from another uid (root, which can reach any
// folder) is dropped and logged, and a listener of another uid that can hear
// the broadcast requests never hears a reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"

extern char** environ;

using namespace orv;

namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

std::string exePath() { return ORV_BINARY_DIR "/Orvelline.app/Contents/MacOS/orvelline"; }

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts `argv` as uid/gid `id` (through setpriv) with the given environment
// additions, standard output and error into files.
pid_t spawnAs(uid_t id, const std::vector<std::string>& env, const std::vector<std::string>& argv,
              const std::string& out, const std::string& err) {
    std::vector<std::string> all = {kSetpriv, "--reuid=" + std::to_string(id), "--regid=" + std::to_string(id),
                                    "--clear-groups", "--", "/usr/bin/env"};
    all.insert(all.end(), env.begin(), env.end());
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> cargv;
    for (auto& a : all) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, kSetpriv, &fa, nullptr, cargv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits (real time, bounded) for a condition that another process brings about.
bool waitFor(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < int(seconds * 20); ++i) {
        if (done()) return true;
        ::usleep(50'000);
    }
    return done();
}

// A bare endpoint of root's in the other user's folder, named like a centre's
// so the app would answer it, and open to that user's processes.
struct Eavesdropper {
    int fd = -1;
    std::string name;
    explicit Eavesdropper(const std::string& folder) {
        name = "ep-" + std::to_string(::getpid()) + "-900";
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = folder + "/" + name;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::chmod(path.c_str(), 0777);
    }
    ~Eavesdropper() { ::close(fd); }
    void sendTo(const std::string& path, const std::string& bytes) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Every datagram's name that arrives within `seconds`.
    std::vector<std::string> heard(double seconds) {
        std::vector<std::string> names;
        std::vector<char> buf(platform::DistributedNotificationCenter::maxMessageBytes + 1);
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, int(seconds * 1000)) > 0) {
            ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            if (auto note = platform::notifywire::decode(std::string(buf.data(), size_t(n)))) names.push_back(note->name);
        }
        return names;
    }
};

TEST(RemoteVerbOtherUser, OnlyTheSameUserIsAnsweredAndRepliesReachOnlyTheAsker) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the app as a second user";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "there is no user nobody to be the second user";
    if (::access(exePath().c_str(), X_OK) != 0) GTEST_SKIP() << "the executable is not built";
    const uid_t uid = nobody->pw_uid;
    // The machine may not let another user run anything (a private root folder).
    if (const pid_t probe = spawnAs(uid, {}, {"/bin/true"}, "/dev/null", "/dev/null"); probe <= 0 || waitExit(probe) != 0)
        GTEST_SKIP() << "the user nobody cannot run programs on this machine (is / private to root?)";

    char tmpl[] = "/tmp/orv-uid-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string home = dir + "/home", simmac = dir + "/simmac", tmp = dir + "/tmp";
    for (const auto& d : {dir, home, simmac, tmp}) {
        ::mkdir(d.c_str(), 0700);
        ASSERT_EQ(::chown(d.c_str(), uid, nobody->pw_gid), 0);
    }
    const std::vector<std::string> env = {"HOME=" + home, "ORV_SIMMAC=" + simmac, "TMPDIR=" + tmp};
    const std::string appLog = dir + "/app.log";
    const pid_t app = spawnAs(uid, env, {exePath()}, "/dev/null", appLog);
    ASSERT_GT(app, 0);
    // Whatever fails below, the app is stopped and the folder goes.
    struct Cleanup {
        pid_t app;
        std::string dir;
        bool reaped = false;
        ~Cleanup() {
            if (!reaped) {
                ::kill(app, SIGKILL);
                waitExit(app);
            }
            std::filesystem::remove_all(dir);
        }
    } cleanup{app, dir};
    const std::string folder = simmac + "/notify";
    // The folder is the other user's, so this process looks at the socket file
    // itself rather than through the notification layer (which refuses it).
    const std::string appSocket = folder + "/com.zentrova.orvelline.app";
    const bool up = waitFor(
        [&] {
            struct stat st {};
            return ::lstat(appSocket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        },
        60);
    ASSERT_TRUE(up) << slurp(appLog);

    Eavesdropper root(folder);

    // The same user asks from another process and is answered.
    const pid_t cli = spawnAs(uid, env, {exePath(), "--remote", "place-divider"}, dir + "/cli.out", dir + "/cli.err");
    ASSERT_GT(cli, 0);
    const int code = waitExit(cli);
    const std::string answer = slurp(dir + "/cli.out");
    EXPECT_EQ(code, 1) << answer << slurp(dir + "/cli.err");
    EXPECT_FALSE(answer.empty());
    EXPECT_EQ(answer.find("No answer after"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("is not running"), std::string::npos) << answer;

    // Root heard the broadcast request but not the reply.
    const auto names = root.heard(0.5);
    EXPECT_NE(std::find(names.begin(), names.end(), RemoteVerb::requestName()), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), RemoteVerb::replyName()), names.end());

    // Root asks: dropped and logged, never answered.
    platform::Notification request;
    request.name = RemoteVerb::requestName();
    request.object = std::string("ROOT-TOKEN");
    const auto bytes = platform::notifywire::encode(request);
    ASSERT_TRUE(bytes);
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string n = e.path().filename();
        if (n.rfind("ep-", 0) == 0 && n != root.name) root.sendTo(e.path(), *bytes);
    }
    EXPECT_TRUE(waitFor([&] { return slurp(appLog).find("sender uid 0 ") != std::string::npos; }, 60))
        << slurp(appLog);
    EXPECT_TRUE(root.heard(1.0).empty());

    ::kill(app, SIGTERM);
    cleanup.reaped = true;
    EXPECT_EQ(waitExit(app), 0) << slurp(appLog);
}

} // namespace
