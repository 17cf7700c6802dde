#include "Orvelline/app/TerminationSignals.hpp"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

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
        std::thread([] {
            const sigset_t set = terminationSet();
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) != 0) continue;
                std::function<void(int)> h;
                {
                    std::lock_guard lock(handlerMutex);
                    h = current();
                }
                if (h) h(sig);
            }
        }).detach();
    });
}

} // namespace orv::TerminationSignals
