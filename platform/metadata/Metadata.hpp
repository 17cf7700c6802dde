#pragma once
// The file index of the simulated Mac ($ORV_SIMMAC/metadata.json): the items
// the system indexed, newest last, and live queries that hear of new ones.
// The index keeps the newest 200 items; every addition is announced to every
// process on the distributed centre, and each live query then reads, after
// its batching interval, only the items added since its last read.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/Result.hpp"

namespace platform::metadata {

struct Item {
    bool screenCapture = false;
    // The content-type tree ("public.png", "public.image", ...); none when
    // the index holds no list for it.
    std::optional<std::vector<std::string>> contentTypes;
    std::optional<std::string> path;
    std::optional<double> created; // wall seconds
};

inline constexpr size_t kMaxItems = 200;
// The wire notice that items were added (no payload).
inline constexpr const char* kAddedWire = "com.zentrova.simmac.metadata.added";

// A live query for screen captures created after a given moment (an item
// without a creation date is delivered too; its reader decides). Updates
// arrive on the main queue with only the items each update added. It runs
// until released. Main thread.
class ScreenCaptureQuery {
public:
    using Handler = std::function<void(const std::vector<Item>& added)>;
    ScreenCaptureQuery(double createdAfter, double batchingSeconds, Handler handler);
    ~ScreenCaptureQuery();
    ScreenCaptureQuery(const ScreenCaptureQuery&) = delete;
    ScreenCaptureQuery& operator=(const ScreenCaptureQuery&) = delete;

    // Live queries in this process (tests).
    static size_t liveCount();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The simulated system's side (simmac and tests): indexes one item and
// announces it. Its serial, or why it could not be stored.
Result<uint64_t> addItem(const Item& item);
// The indexed items, oldest first.
std::vector<Item> items();
// Forgets every item (`simmac reset`).
bool clear();

namespace testing {
// What a notice from the distributed centre does, for tests that do not
// wait for the socket: every live query of this process schedules its read.
void announceAdded();
// Drops this process's cached copy of the index (a test edits the file).
void forgetCache();
} // namespace testing

} // namespace platform::metadata
