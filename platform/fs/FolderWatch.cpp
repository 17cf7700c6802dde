#include "platform/fs/FolderWatch.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/runloop/Ending.hpp"

namespace platform::fs {

struct FolderWatch::Impl {
    int inotifyFd = -1;
    int stopFd = -1;
    std::map<int, std::vector<std::string>> names; // by watch descriptor
    std::function<void()> changed;
    ending::OwnedThread thread;

    bool wanted(const inotify_event& e) const {
        auto it = names.find(e.wd);
        if (it == names.end()) return false;
        if (it->second.empty()) return true;
        if (e.len == 0) return false;
        const std::string name(e.name);
        return std::find(it->second.begin(), it->second.end(), name) != it->second.end();
    }

    void run() {
        sigset_t all; // process signals belong to the main thread
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        pthread_setname_np(pthread_self(), "fs.watch");
        alignas(inotify_event) char buf[4096];
        for (;;) {
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents) return;
            const ssize_t n = ::read(inotifyFd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return;
            }
            bool hit = false;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                hit = hit || (e->mask & IN_Q_OVERFLOW) || wanted(*e);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            if (hit) changed();
        }
    }
};

FolderWatch::FolderWatch(std::vector<Spot> spots, std::function<void()> changed) : impl_(std::make_unique<Impl>()) {
    impl_->changed = std::move(changed);
    impl_->inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    impl_->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl_->inotifyFd < 0 || impl_->stopFd < 0) return;
    for (auto& s : spots) {
        const int wd = ::inotify_add_watch(impl_->inotifyFd, s.folder.c_str(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
        if (wd < 0) {
            impl_->names.clear();
            return;
        }
        auto& kept = impl_->names[wd];
        kept.insert(kept.end(), s.names.begin(), s.names.end());
        if (s.names.empty()) kept.clear();
    }
    if (impl_->names.empty()) return;
    // At the end the watch stops as its owner would stop it.
    auto* impl = impl_.get();
    (void)impl_->thread.start("fs.watch", [impl] { impl->run(); }, [impl] {
        const uint64_t one = 1;
        (void)!::write(impl->stopFd, &one, sizeof one);
    });
}

FolderWatch::~FolderWatch() {
    if (impl_->thread.joinable()) {
        const uint64_t one = 1;
        (void)!::write(impl_->stopFd, &one, sizeof one);
        impl_->thread.join();
    }
    if (impl_->inotifyFd >= 0) ::close(impl_->inotifyFd);
    if (impl_->stopFd >= 0) ::close(impl_->stopFd);
}

bool FolderWatch::active() const { return impl_->thread.joinable(); }

} // namespace platform::fs
