#pragma once
// A notice when named entries of a folder are written, replaced or removed
// (inotify), so a waiting loop wakes on a change instead of polling for it.
// The callback runs on the watch's own thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::fs {

class FolderWatch {
public:
    struct Spot {
        std::string folder;
        std::vector<std::string> names; // empty: every entry of the folder
    };
    FolderWatch(std::vector<Spot> spots, std::function<void()> changed);
    ~FolderWatch(); // stops the thread; no callback runs after it returns
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the system gave no watch (the caller then polls).
    bool active() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::fs
