#include "Orvelline/bar/HideItem.hpp"

#include "platform/defaults/Defaults.hpp"

namespace orv {
namespace {
platform::Defaults* gStore = nullptr;
}

platform::Defaults& HideItem::store() { return gStore ? *gStore : platform::Defaults::standard(); }

void HideItem::setStore(platform::Defaults& store) { gStore = &store; }

bool HideItem::collapsed() {
    auto v = store().get(collapsedKey);
    return v && v->isBool() ? *v->asBool() : true;
}

bool HideItem::isEnabled() {
    auto v = platform::Defaults::standard().get(enabledKey);
    return v && v->isBool() ? *v->asBool() : true;
}

bool HideItem::twoDividers() { return platform::Defaults::standard().getBool(twoDividersKey).value_or(false); }

} // namespace orv
