#include "platform/simstate/FirstTouch.hpp"

#include <mutex>
#include <set>
#include <string>

#include "platform/fs/Fs.hpp"

namespace platform::simstate {
namespace {

struct FirstTouch {
    std::mutex mu;
    std::function<void()> boot;
    std::set<std::string> touched; // folders this process booted or found booted
};

FirstTouch& firstTouch() {
    static auto* t = new FirstTouch();
    return *t;
}

} // namespace

void setBooter(std::function<void()> boot) {
    std::lock_guard lock(firstTouch().mu);
    firstTouch().boot = std::move(boot);
}

void markBooting() {
    const std::string root = fs::simmacRoot();
    std::lock_guard lock(firstTouch().mu);
    firstTouch().touched.insert(root);
}

void bootIfFresh() {
    auto& t = firstTouch();
    std::function<void()> boot;
    {
        const std::string root = fs::simmacRoot();
        std::lock_guard lock(t.mu);
        // Marked before booting: the boot's own reads come back here.
        if (!t.boot || !t.touched.insert(root).second) return;
        if (fs::exists(fs::join(root, "windowserver.json"))) return;
        boot = t.boot;
    }
    // Not under the lock: the boot takes the window server's locks, which
    // another thread may hold while it reads preferences.
    boot();
}

} // namespace platform::simstate
