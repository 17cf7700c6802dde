#include "Orvelline/wizard/OrvellineWizardConfig.hpp"

#include "Orvelline/wizard/WizardWindow.hpp"

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/wizard/CapabilityArt.hpp"
#include "Orvelline/permissions/FreshCopy.hpp"
#include "Orvelline/permissions/PermissionProbes.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"

namespace orv::OrvellinePermissionWizard {

namespace {

struct HeroColours {
    platform::Color accent, ink, line;
};

HeroColours heroColours(bool dark) {
    if (dark)
        return {platform::Color::srgb(0.847, 0.737, 0.549), platform::Color::white(0.93), platform::Color::white(0.42)};
    return {platform::Color::srgb(0.506, 0.385, 0.206), platform::Color::white(0.11), platform::Color::white(0.62)};
}

using Art = std::shared_ptr<platform::ui::View> (*)(const platform::Color&, const platform::Color&,
                                                    const platform::Color&, bool);

QVPermission::Hero hero(Art art) {
    return [art](bool dark) {
        const auto c = heroColours(dark);
        return art(c.accent, c.ink, c.line, dark);
    };
}

std::vector<QVPermission> build() {
    namespace Pane = QVPermissionProbes::Pane;
    std::vector<QVPermission> list;
    list.emplace_back(
        "accessibility", QVPermissionProbes::accessibilityPaneName(),
        "So Orvelline can see and rearrange the items in your menu bar.",
        std::vector<std::string>{"Hide the items you rarely use behind a divider",
                                 "Drag your menu bar into the order you want", "Keep that order after a restart"},
        "Only reads the names and positions of your menu bar items, never anything inside the apps they belong to.",
        Pane::accessibility, [] { return Permissions::canListIcons(); },
        [] { return QVPermissionProbes::accessibility(); }, [] { QVPermissionProbes::requestAccessibilityPrompt(); },
        false, std::nullopt, std::vector<std::string>{"Orvelline"}, std::nullopt, true,
        std::string("PermissionDialog-accessibility"), hero(&QVCapabilityArt::menuBar), false, true);
    list.emplace_back(
        "screen", "Screen Recording", "So your hidden items show their real icons instead of stand-ins.",
        std::vector<std::string>{"Draw each hidden item exactly as its own app draws it",
                                 "Recognize an item again after it changes its icon",
                                 "Tell two similar-looking items apart at a glance"},
        "Only captures the thin strip your menu bar sits in, never a window, a document or the rest of your screen.",
        Pane::screenRecording,
        [] {
            GlyphCapture::validateIfNeeded();
            return GlyphCapture::working();
        },
        [] { return GlyphCapture::checkbox(); }, [] { QVPermissionProbes::requestScreenRecordingPrompt(); }, true,
        std::string("Everything still works. Hidden items show a neat stand-in glyph instead of their own icon."),
        std::vector<std::string>{"Orvelline"}, std::nullopt, true, std::string("PermissionDialog-screen"),
        hero(&QVCapabilityArt::capture), false, true);
    list.emplace_back(
        "location", "Location",
        "So Orvelline can show the weather where you are and the name of your Wi-Fi network.",
        std::vector<std::string>{"Weather, sunrise and sunset for the town you're in, updated as you travel",
                                 "Your Wi-Fi network's name at the top of the Wi-Fi panel",
                                 "Rules that follow your network, such as one layout at home and another at the "
                                 "office"},
        "Only asks for a coarse position, to within about half a mile, for your weather, sunrise and sunset, and "
        "reads the name of the Wi-Fi network you're on.",
        Pane::location,
        [] {
            auto& location = CurrentLocation::shared();
            if (location.authorizationKnown()) return location.access() == CurrentLocation::Access::allowed;
            return location.lastDeliveredAllowed();
        },
        QVPermission::Probe{}, [] { CurrentLocation::shared().request(); }, true,
        std::string("Weather follows your Mac's time zone city, and Wi-Fi network rules start once Location is on. "
                    "Turn it on any time from Weather settings or Show Name in the Wi-Fi panel."),
        std::vector<std::string>{"Orvelline"}, std::nullopt, true, std::nullopt, hero(&QVCapabilityArt::location),
        false, true);
    return list;
}

const char* const locationObserver = "wizard.settleLocation";

void settleLocationOnceKnown() {
    auto& location = CurrentLocation::shared();
    if (location.authorizationKnown()) {
        settleLocation(false);
        return;
    }
    // The system delivers its answer shortly after launch: settle once then.
    location.observe(locationObserver, [] {
        auto& l = CurrentLocation::shared();
        if (!l.authorizationKnown()) return;
        l.stopObserving(locationObserver);
        settleLocation(false);
    });
}

} // namespace

const std::vector<QVPermission>& permissions() {
    static const std::vector<QVPermission> list = build();
    return list;
}

void configure(bool writeState) {
    QVWizardProduct product;
    product.name = "Orvelline";
    product.slug = "orvelline";
    QVPermissionWizard::configure(product, brand(), permissions(), writeState);
    if (writeState) {
        settleLocationOnceKnown();
        // A window that showed the Location step counts as its answer.
        QVPermissionWizard::onWindowClosed = [] {
            settleLocation(QVPermissionWizard::shownIDs.count("location") > 0);
        };
        // Only the app itself asks a fresh copy: a shot, lint or check run
        // that did could restart into the app (or ask copies in a chain).
        QVPermissionWizard::enableFreshProcessCheck();
    }
}

const char* accessName(CurrentLocation::Access access) {
    switch (access) {
    case CurrentLocation::Access::notAsked: return "notAsked";
    case CurrentLocation::Access::allowed: return "allowed";
    case CurrentLocation::Access::denied: return "denied";
    case CurrentLocation::Access::systemOff: return "systemOff";
    }
    return "notAsked";
}

bool locationAnswered(CurrentLocation::Access access, bool closing) {
    return closing || access != CurrentLocation::Access::notAsked;
}

void settleLocation(bool closing) {
    auto& location = CurrentLocation::shared();
    if (!location.authorizationKnown() && !closing) return;
    const auto access = location.access();
    if (!locationAnswered(access, closing)) return;
    if (access == CurrentLocation::Access::allowed) return;
    QVPermissionWizard::markSkipped("location");
    EventLog::record("wizard.location", std::string("answered (") + accessName(access) + ", " +
                                            (closing ? "window closed" : "launch") + "); the step stays shut");
}

void awaitScreenValidation(double seconds) {
    GlyphCapture::validateIfNeeded();
    (void)GlyphCapture::waitForOwnThreads(seconds);
}

} // namespace orv::OrvellinePermissionWizard
