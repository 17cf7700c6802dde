#pragma once
// Instant Hotspot on the simulated Mac: the system's private browsing
// session for the person's phones, looked up by class name and driven by
// selector names, as the product would drive the real one. Its device
// objects answer keys by name; its reports come on a background thread as
// a dictionary by device id or as a list. The simulated Mac scripts it in
// network.json ("hotspot"): the class absent, present but answering no
// selector, or browsing the phones listed, and what each phone answers
// when asked to turn its hotspot on.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::wifi {

struct HotspotPhone {
    std::string id;
    std::string name;
    std::optional<int> battery; // percent
    std::optional<int> signal;  // bars
    std::optional<std::string> network; // "5G", "LTE"
    bool operator==(const HotspotPhone&) const = default;
};

// A phone's answer to the enable call: its hotspot's name and password
// after `delay` s, or nothing (no name); its network is seen by scans
// `appearsAfter` s after the answer.
struct HotspotAnswer {
    std::optional<std::string> ssid;
    std::optional<std::string> password;
    double delay = 2;
    double appearsAfter = 4;
};

struct HotspotScript {
    enum class Mode { None, Silent, On };
    Mode mode = Mode::On;
    bool asList = false; // reports as a list instead of a dictionary
    std::vector<HotspotPhone> phones;
    std::map<std::string, HotspotAnswer> answers; // by phone id
    int emptyReports = 0; // empty reports asked for, each sent once
    // Drawn anew by each change: a session reports a change once, whether it
    // hears of it from its own process or from the distributed notice after
    // (a count would repeat after a reset).
    long long changeStamp = 0;
};

HotspotScript hotspotScript();
// Changes the script in one write and tells browsing sessions in every
// process; false without a Mac to write to.
bool changeHotspot(const std::function<void(HotspotScript&)>& change);
// Sends browsing sessions one empty report.
bool sendEmptyHotspotReport();

namespace hotspot {

// The name of the private class.
inline constexpr const char* kClassName = "SFRemoteHotspotSession";

using Value = std::variant<std::string, double>;

// A device object of a report: answers the keys it holds.
class DeviceObject {
public:
    DeviceObject(std::map<std::string, Value> keys, std::string description)
        : keys_(std::move(keys)), description_(std::move(description)) {}
    bool respondsTo(const std::string& selector) const { return keys_.count(selector) > 0; }
    std::optional<Value> valueForKey(const std::string& key) const;
    const std::string& description() const { return description_; }

private:
    std::map<std::string, Value> keys_;
    std::string description_;
};
using Object = std::shared_ptr<const DeviceObject>;

// A report as the session hands it: a dictionary by id, a list of
// objects, or something else entirely.
struct Other {};
using Report = std::variant<std::map<std::string, Object>, std::vector<Object>, Other>;
using ReportHandler = std::function<void(const Report&)>;

class Session {
public:
    virtual ~Session() = default;
    // "setDelegate:", "startBrowsing", "stopBrowsing",
    // "enableHotspotForDevice:withCompletionHandler:".
    virtual bool respondsTo(const std::string& selector) const = 0;
    // The delegate's "session:updatedFoundDevices:", on any thread.
    virtual void setDelegate(ReportHandler handler) = 0;
    virtual void startBrowsing() = 0;
    virtual void stopBrowsing() = 0;
    // The completion runs on any thread with the hotspot's name and
    // password objects, either absent.
    virtual void enableHotspot(const Object& device,
                               std::function<void(std::optional<Value>, std::optional<Value>)> done) = 0;
};

// Whether the private class exists on this Mac.
bool classExists();
// A new instance by the plain initializer; none when the class is missing.
std::shared_ptr<Session> makeSession();

} // namespace hotspot
} // namespace platform::wifi
