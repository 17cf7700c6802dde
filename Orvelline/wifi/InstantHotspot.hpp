#pragma once
// The person's phones that can share their cellular connection, found
// through the system's private browsing session while the Wi-Fi dropdown is
// open, and the call that asks one to turn its hotspot on. The session is
// looked up by class name and every selector is checked before it is sent.
// Its fields are read and written on the main thread only.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wifi/Hotspot.hpp"

namespace orv {

// The session's delegate: converts each report, on whatever thread it
// comes, and hands it to the main queue.
class HotspotReceiver : public std::enable_shared_from_this<HotspotReceiver> {
public:
    using Devices = std::map<std::string, platform::wifi::hotspot::Object>;
    std::function<void(const Devices&)> onDevices; // main thread

    void session(const platform::wifi::hotspot::Session* session, const platform::wifi::hotspot::Report& found);
};

class InstantHotspot : public std::enable_shared_from_this<InstantHotspot> {
public:
    struct Device {
        std::string id;
        std::string name;
        std::optional<int> battery;
        std::optional<std::string> network;
        std::optional<int> signal;
        bool operator==(const Device&) const = default;
    };
    using Object = platform::wifi::hotspot::Object;

    // The process's instance. Others (tests) are made with std::make_shared.
    static InstantHotspot& shared();
    static bool available();
    // How long from the start of browsing an empty report leaves listed
    // phones in place.
    static constexpr double emptyHold = 12;

    std::vector<Device> devices; // sorted by name; kept across stops
    std::map<std::string, Object> objects; // of the last accepted report, by id
    std::shared_ptr<platform::wifi::hotspot::Session> session;
    std::shared_ptr<HotspotReceiver> receiver = std::make_shared<HotspotReceiver>();
    std::function<void()> onChange;
    std::optional<double> searchStarted; // wall seconds
    std::map<std::string, Object> latestList;
    bool recheckQueued = false;
    int sessionGen = 0;

    void start();
    void stop();
    bool isBrowsing() const { return session != nullptr; }
    // Asks the phone to turn its hotspot on; `done` runs on the main thread
    // with its network name and password, or two nils when it cannot be asked.
    void enable(const std::string& id,
                std::function<void(std::optional<std::string>, std::optional<std::string>)> done);

    static double recheckDelay(std::optional<double> sinceStart);
    static bool holdsEmpty(size_t newCount, size_t shownCount, std::optional<double> sinceStart);
    // The device a report's object describes; none without a text name.
    static std::optional<Device> device(const std::string& id, const Object& object);
    // The cellular network type a device object's description names.
    static std::optional<std::string> networkType(const std::string& description);
    // A report handled on the main thread.
    void take(const std::map<std::string, Object>& report);

private:
    // The last report read into a list, and that list sorted.
    std::map<std::string, Object> listedFrom_;
    std::vector<Device> listed_;
};

} // namespace orv
