#include "Orvelline/app/TerminationSignals.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/runloop/Ending.hpp"

namespace orv::TerminationSignals {
namespace {

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    return set;
}

std::mutex handlerMutex;
std::function<void(int)>& current() {
    static auto* h = new std::function<void(int)>();
    return *h;
}

} // namespace

void block() {
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void handleWith(std::function<void(int)> handler) {
    {
        std::lock_guard lock(handlerMutex);
        current() = std::move(handler);
    }
    static std::once_flag started;
    std::call_once(started, [] {
        // Read through a descriptor so the watcher also wakes, and ends, as the process ends.
        const sigset_t set = terminationSet();
        const int fd = ::signalfd(-1, &set, SFD_CLOEXEC);
        if (fd < 0) return;
        if (!platform::ending::startThread("termination signals", [fd] {
                for (;;) {
                    pollfd fds[2] = {{fd, POLLIN, 0}, {platform::ending::stoppingFd(), POLLIN, 0}};
                    if (::poll(fds, 2, -1) < 0) {
                        if (errno == EINTR) continue;
                        break;
                    }
                    if (platform::ending::stopping()) break;
                    signalfd_siginfo info{};
                    if (::read(fd, &info, sizeof info) != ssize_t(sizeof info)) continue;
                    std::function<void(int)> h;
                    {
                        std::lock_guard lock(handlerMutex);
                        h = current();
                    }
                    if (h) h(int(info.ssi_signo));
                }
                ::close(fd);
            }))
            ::close(fd);
    });
}

} // namespace orv::TerminationSignals
