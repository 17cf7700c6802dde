#include "Orvelline/wifi/WiFiVerbs.hpp"

#include <nlohmann/json.hpp>

#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "platform/defaults/ValueJson.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::WiFiVerbs {

std::pair<std::string, bool> hero(const std::optional<std::string>& png) {
    platform::assertMain("WiFiVerbs::hero");
    // The item exists at every launch; only one with a status item is on the bar.
    const auto item = WiFiItem::current();
    if (!item || !item->item()) return {notOnBar, false};
    platform::ValueDict reading = item->heroReading();
    if (png) reading["png"] = platform::Value(item->writeItemImage(*png) ? *png : std::string(notWritten));
    try {
        // nlohmann's objects keep their keys sorted.
        return {platform::toJson(platform::Value(reading)).dump(), !reading.contains("error")};
    } catch (const nlohmann::json::exception&) {
        return {RemoteVerb::unwritableReading, false};
    }
}

void arm() {
    RemoteVerb::handle(RemoteVerb::wifiHeroName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        platform::MainLoop::post([reply = std::move(reply), png = request.stringValue("png")] {
            const auto [summary, landed] = hero(png);
            reply(summary, landed, true);
        });
    });
}

} // namespace orv::WiFiVerbs
