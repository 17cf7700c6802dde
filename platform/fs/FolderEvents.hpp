#pragma once
// A watch on one folder for its entries being written, deleted or renamed,
// delivered on the main loop. Closing the watch (destroying it) cancels it:
// no handler runs after that, even one already queued.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform::fs {

class FolderWatch;

class FolderEvents {
public:
    // None when the folder cannot be opened for events.
    static std::unique_ptr<FolderEvents> open(const std::string& folder, std::function<void()> changed);
    ~FolderEvents();
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    const std::string& folder() const { return folder_; }

private:
    FolderEvents(std::string folder, std::shared_ptr<std::atomic<bool>> open);

    std::string folder_;
    std::shared_ptr<std::atomic<bool>> open_;
    std::unique_ptr<FolderWatch> watch_;
};

} // namespace platform::fs
