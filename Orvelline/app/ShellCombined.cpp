// The remote verb that switches the combined item: it writes the person's
// switch, runs the combined settings hook (the swap of the four readouts
// for the one item) and reads the bar back.
#include <memory>

#include "Orvelline/app/Shell.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv {
namespace {

constexpr double kCombinedSettle = 1.5; // seconds the bar gets to take the swap

// The app's own items in a fresh census, counted on the main thread.
void countOwnItems(bool fresh, std::function<void(int)> done) {
    auto count = [done = std::move(done)](std::vector<BarItem> items) {
        int n = 0;
        for (const auto& item : Census::placed(items)) n += item.ours ? 1 : 0;
        done(n);
    };
    if (!fresh) return Census::menuBarItemsOffMain(std::move(count));
    Census::walkFreshOffMain([count = std::move(count)](std::optional<Census::Walk> w) {
        count(w ? std::move(w->items) : std::vector<BarItem>{});
    });
}

const char* onOff(bool on) { return on ? "on" : "off"; }

} // namespace

void Shell::armCombinedVerb() {
    // The channel answers only this user's endpoints and replies to the asker
    // alone; the switch itself happens on the main thread.
    RemoteVerb::handle(RemoteVerb::combinedName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        const bool asked = request.boolValue("enabled").value_or(true);
        platform::MainLoop::post([asked, reply = std::move(reply)]() mutable {
            const bool before = CombinedItem::isEnabled();
            countOwnItems(false, [asked, before, reply = std::move(reply)](int countBefore) mutable {
                platform::Defaults::standard().set(CombinedSwitch::key, platform::Value(asked));
                SettingsBridge::run(SettingsBridge::syncCombined);
                Stats::record("remote.combined");
                platform::MainLoop::postAfter(kCombinedSettle, [asked, before, countBefore,
                                                                reply = std::move(reply)]() mutable {
                    countOwnItems(true, [asked, before, countBefore, reply = std::move(reply)](int countAfter) {
                        const std::string summary =
                            std::string("Combined ") + onOff(before) + " -> " + onOff(asked) +
                            ". Orvelline items on the bar: " + std::to_string(countBefore) + " -> " +
                            std::to_string(countAfter) + " (the swap trades the four readouts for the one Combined item).";
                        platform::host::systemLog("Orvelline: remote set-combined -> " + summary);
                        // Landed only when the switch reads as asked and the item is there exactly when on.
                        const bool present =
                            platform::ui::StatusBar::system().itemNamed(CombinedItem::autosaveName) != nullptr;
                        reply(summary, CombinedItem::isEnabled() == asked && present == asked, true);
                    });
                });
            });
        });
    });
}

} // namespace orv
