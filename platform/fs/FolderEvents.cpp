#include "platform/fs/FolderEvents.hpp"

#include "platform/fs/FolderWatch.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform::fs {

FolderEvents::FolderEvents(std::string folder, std::shared_ptr<std::atomic<bool>> open)
    : folder_(std::move(folder)), open_(std::move(open)) {}

std::unique_ptr<FolderEvents> FolderEvents::open(const std::string& folder, std::function<void()> changed) {
    auto isOpen = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<FolderEvents> events(new FolderEvents(folder, isOpen));
    auto handler = std::make_shared<std::function<void()>>(std::move(changed));
    events->watch_ = std::make_unique<FolderWatch>(std::vector<FolderWatch::Spot>{{folder, {}}}, [isOpen, handler] {
        MainLoop::post([isOpen, handler] {
            if (isOpen->load()) (*handler)();
        });
    });
    if (!events->watch_->active()) return nullptr;
    return events;
}

FolderEvents::~FolderEvents() {
    open_->store(false);
    watch_.reset();
}

} // namespace platform::fs
