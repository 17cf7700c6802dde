#include "Orvelline/wifi/WiFiVerbs.hpp"

#include <nlohmann/json.hpp>

#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "platform/defaults/ValueJson.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::WiFiVerbs {

namespace {

// The item exists at every launch; only one with a status item is on the bar.
std::shared_ptr<WiFiItem> onBar() {
    auto item = WiFiItem::current();
    return item && item->item() ? item : nullptr;
}

std::pair<std::string, bool> written(const platform::ValueDict& reading) {
    try {
        // nlohmann's objects keep their keys sorted.
        return {platform::toJson(platform::Value(reading)).dump(), !reading.contains("error")};
    } catch (const nlohmann::json::exception&) {
        return {RemoteVerb::unwritableReading, false};
    }
}

bool flag(const platform::ValueDict& d, const char* key) {
    const auto it = d.find(key);
    return it != d.end() && it->second.isBool() && it->second.asBool().value_or(false);
}

} // namespace

std::pair<std::string, bool> hero(const std::optional<std::string>& png) {
    platform::assertMain("WiFiVerbs::hero");
    const auto item = onBar();
    if (!item) return {notOnBar, false};
    platform::ValueDict reading = item->heroReading();
    const bool pictured = !png || item->writeItemImage(*png);
    if (png) reading["png"] = platform::Value(pictured ? *png : std::string(notWritten));
    auto [summary, landed] = written(reading);
    return {summary, landed && pictured}; // a picture asked for and refused is a failure the exit code shows
}

std::pair<std::string, bool> showName() {
    platform::assertMain("WiFiVerbs::showName");
    const auto item = onBar();
    if (!item) return {notOnBar, false};
    return written(item->remoteShowName());
}

void switchBand(std::optional<int64_t> band, SwitchReply reply) {
    platform::assertMain("WiFiVerbs::switchBand");
    const auto item = onBar();
    if (!item) return reply(notOnBar, false, false);
    item->remoteSwitchBand(band, [reply = std::move(reply)](const platform::ValueDict& d) {
        reply(written(d).first, flag(d, "landed"), flag(d, "attempted"));
    });
}

void arm() {
    RemoteVerb::handle(RemoteVerb::wifiHeroName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        platform::MainLoop::post([reply = std::move(reply), png = request.stringValue("png")] {
            const auto [summary, landed] = hero(png);
            reply(summary, landed, true);
        });
    });
    RemoteVerb::handle(RemoteVerb::wifiShowNameName(), [](const platform::Notification&, RemoteVerb::Reply reply) {
        platform::MainLoop::post([reply = std::move(reply)] {
            const auto [summary, landed] = showName();
            reply(summary, landed, true);
        });
    });
    RemoteVerb::handle(RemoteVerb::wifiSwitchBandName(), [](const platform::Notification& request,
                                                            RemoteVerb::Reply reply) {
        platform::MainLoop::post([reply = std::move(reply), band = request.intValue("band")] {
            switchBand(band, [reply](const std::string& summary, bool landed, bool attempted) {
                reply(summary, landed, attempted);
            });
        });
    });
}

} // namespace orv::WiFiVerbs
