#include "Orvelline/barstate/CurtainState.hpp"

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

using platform::Defaults;
using platform::Value;

namespace {
Defaults* gStore = nullptr;

std::optional<bool> storedBool(Defaults& d, const char* key) {
    auto v = d.get(key);
    if (v && v->isBool()) return v->asBool();
    return std::nullopt;
}
} // namespace

const char* causeText(StageCause cause) {
    switch (cause) {
    case StageCause::collapse: return "collapse";
    case StageCause::glyphCapture: return "glyph capture";
    case StageCause::layoutRestore: return "layout restore";
    case StageCause::rebuild: return "rebuild";
    case StageCause::tileDrag: return "tile drag";
    case StageCause::toggle: return "toggle";
    case StageCause::logo: return "logo";
    case StageCause::menu: return "menu";
    case StageCause::strip: return "always-hidden strip";
    case StageCause::gesture: return "gesture";
    case StageCause::peekEnd: return "peek end";
    case StageCause::autoClose: return "auto close";
    case StageCause::remoteVerb: return "remote verb";
    case StageCause::tidy: return "tidy";
    case StageCause::dividerPlacement: return "divider placement";
    case StageCause::rowMove: return "row move";
    case StageCause::board: return "board";
    case StageCause::rule: return "rule";
    case StageCause::rowPress: return "Row 1 press";
    }
    return "collapse";
}

Defaults& CurtainState::store() { return gStore ? *gStore : Defaults::standard(); }

void CurtainState::setStore(Defaults& store) { gStore = &store; }

bool CurtainState::isEnabled() { return storedBool(Defaults::standard(), enabledKey).value_or(true); }

bool CurtainState::collapsed() { return storedBool(store(), collapsedKey).value_or(true); }

void CurtainState::setCollapsed(bool v, StageCause cause) {
    const bool was = collapsed();
    // A click must not wait on the disk: the flag reads back at once and
    // reaches the file a moment later (or as the app quits).
    store().setSoon(collapsedKey, Value(v));
    ++changes_;
    lastCause_ = cause;
    if (v != was && &store() == &Defaults::standard()) noteStageChange(v, cause);
}

std::uint64_t CurtainState::changeCount() { return changes_; }

StageCause CurtainState::lastCause() { return lastCause_; }

bool CurtainState::byPerson(StageCause cause) {
    switch (cause) {
    case StageCause::toggle:
    case StageCause::logo:
    case StageCause::menu:
    case StageCause::strip:
    case StageCause::gesture:
    case StageCause::remoteVerb:
    case StageCause::tileDrag:
    case StageCause::rowMove:
    case StageCause::board:
    case StageCause::rowPress: return true;
    case StageCause::collapse:
    case StageCause::glyphCapture:
    case StageCause::layoutRestore:
    case StageCause::rebuild:
    case StageCause::peekEnd:
    case StageCause::autoClose:
    case StageCause::tidy:
    case StageCause::dividerPlacement:
    case StageCause::rule: return false;
    }
    return false;
}

void CurtainState::noteStageChange(bool nowCollapsed, StageCause cause) {
    std::string by = causeText(cause);
    if (by.size() > 220) by = by.substr(by.size() - 220);
    EventLog::record(nowCollapsed ? "stage.closed" : "stage.opened", "by " + by);
    if (!nowCollapsed) return;
    const std::string reason = std::string("after a ") + causeText(cause) + " collapse";
    // Deferred, so the setter returns before the drift watch runs.
    platform::MainLoop::post([reason] {
        if (driftCheck) driftCheck(reason, 2);
    });
}

bool CurtainState::twoDividers() {
    auto& d = Defaults::standard();
    if (auto v = d.getBool(twoDividersKey)) return *v;
    // Nothing usable stored (missing, or not a Boolean): the registered default.
    const auto registered = d.registeredDefaults();
    if (auto it = registered.find(twoDividersKey); it != registered.end())
        if (auto v = it->second.asBool()) return *v;
    return false;
}

double CurtainState::autoCollapseSeconds() {
    const double v = Defaults::standard().getDouble(autoCollapseKey);
    return v > 0 ? v : defaultAutoCollapseSeconds;
}

bool CurtainState::logoOwnsCollapse() {
    return storedBool(Defaults::standard(), logoOwnsCollapseKey).value_or(true);
}

void CurtainState::setLogoOwnsCollapse(bool on) { Defaults::standard().set(logoOwnsCollapseKey, Value(on)); }

RevealLevel27 CurtainState::revealLevel27() {
    if (!collapsed() && alwaysHiddenExpanded) return RevealLevel27::allShown;
    return collapsed() ? RevealLevel27::allHidden : RevealLevel27::rowOneShown;
}

double CurtainState::separator2Length(bool collapsed, bool alwaysHiddenExpanded) {
    return collapsed || alwaysHiddenExpanded ? expandedLength : collapsedLength;
}

} // namespace orv
