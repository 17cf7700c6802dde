#pragma once
// The status bar's host on the simulated Mac: this app's status items become
// items of the shared window server, so every other process (simmac, a
// command-line census) sees them with their autosave names, seats, lengths
// and pictures. The window server lays them out among every app's items;
// presses on them (a person's click, an Accessibility press from another
// process) come back here as the item button's mouse down and up.
//
// Threads: the main thread's; the writes to the shared state go through one
// serial queue of the host, in the order made. What waits for the end of the
// turn (titles, looks, pictures) is written there without the main thread
// waiting; what moves items (lengths, a new or removed item) is written in
// turn on the calling thread, after what was handed over before it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/runloop/Queue.hpp"
#include "platform/ui/StatusBar.hpp"

#include "platform/windowserver/WindowServer.hpp"


namespace platform::ui {

class WindowServerStatusBarHost : public StatusBarHost {
public:
    // pid: the process that owns the items, registered with the window server.
    explicit WindowServerStatusBarHost(int pid);
    ~WindowServerStatusBarHost() override;

    // Registers this process with the window server under the bundle id,
    // routes presses on its items to the status bar and installs the host.
    // Returns the host, or nothing when the window server refused the process.
    static std::shared_ptr<WindowServerStatusBarHost> install(const std::string& bundleId, const std::string& name,
                                                              std::string* error = nullptr);

    StatusItemAdded addItem(const StatusItemRecord& record) override;
    void updateItem(StatusItemHandle handle, const StatusItemRecord& record) override;
    StatusItemAdded renameItem(StatusItemHandle handle, const StatusItemRecord& record) override;
    void removeItem(StatusItemHandle handle) override;
    std::optional<Rect> itemWindowFrame(StatusItemHandle handle) const override;
    void beginChanges() override;
    void endChanges() override;

    // The window server's serial of an item, and back.
    std::optional<uint64_t> serialOf(StatusItemHandle handle) const;
    std::optional<StatusItemHandle> handleOf(uint64_t serial) const;
    // A press the window server delivered: the item's button gets it.
    bool deliver(const ws::PressRecord& press);
    // Sends the pictures that changed since the last flush with the changes
    // left for the end of the turn, in one write (posted on the main loop
    // after each change, so callers rarely need it).
    void flushArt();
    // Draws every picture again (the system's appearance changed).
    void refreshArt();
    // The queue that writes this host's changes to the shared state (a test
    // holds it to see that the main thread does not wait for it).
    SerialQueue& writes();

private:
    struct Entry {
        uint64_t serial = 0;
        StatusItemRecord record;
        size_t artHash = 0; // of the PNG last sent; 0 none
    };
    StatusItemAdded create(StatusItemHandle handle, const StatusItemRecord& record);
    void markArt(StatusItemHandle handle);

    // Changes and the pictures that go with them, for one write.
    struct Batch {
        std::vector<std::pair<uint64_t, ws::ItemChanges>> changes;
        std::vector<std::tuple<uint64_t, std::string, size_t>> pictures; // serial, PNG, hash
    };
    Batch takeBatch();
    // Writes a batch (on the queue); the hashes of the pictures it sent go
    // back to the main thread.
    static void write(Batch batch, const std::string& what, std::weak_ptr<bool> alive,
                      WindowServerStatusBarHost* self);
    // Runs `block` in turn with the queued writes, on the calling thread
    // when none waits.
    void inTurn(const std::function<void()>& block);
    void send(uint64_t serial, const ws::ItemChanges& changes);
    void merge(uint64_t serial, const ws::ItemChanges& changes);
    void sendPending(const std::string& what);
    void dropPending(uint64_t serial);
    void postFlush();

    int pid_;
    int batching_ = 0;
    std::vector<std::pair<uint64_t, ws::ItemChanges>> pending_;
    std::vector<std::tuple<uint64_t, std::string, size_t>> pendingPictures_;
    std::unique_ptr<SerialQueue> writes_;
    std::map<StatusItemHandle, Entry> entries_;
    std::set<StatusItemHandle> dirtyArt_;
    bool flushPosted_ = false;
    StatusItemHandle next_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ObserverToken appearanceToken_;
};

} // namespace platform::ui
