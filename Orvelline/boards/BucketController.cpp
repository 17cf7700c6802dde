#include "Orvelline/boards/BucketController.hpp"

#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/curtain/HideItem.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

BucketController& BucketController::shared() {
    platform::assertMain("BucketController::shared");
    static auto* controller = new BucketController();
    return *controller;
}

void BucketController::sharePhotographsHook() {
    GlyphStore::isDragging = [] { return shared().isDragging(); };
}

void BucketController::dragBegan() {
    platform::assertMain("BucketController::dragBegan");
    if (collapsedBeforeDrag_) return;
    const bool collapsed = HideItem::collapsed();
    collapsedBeforeDrag_ = collapsed;
    if (!collapsed) return;
    HideItem::setCollapsed(false, StageCause::tileDrag);
    SettingsBridge::run(SettingsBridge::syncHide);
}

void BucketController::dragEnded() {
    platform::assertMain("BucketController::dragEnded");
    if (!collapsedBeforeDrag_) return;
    const bool saved = *collapsedBeforeDrag_;
    collapsedBeforeDrag_.reset();
    if (saved == HideItem::collapsed()) return;
    HideItem::setCollapsed(saved, StageCause::tileDrag);
    SettingsBridge::run(SettingsBridge::syncHide);
}

} // namespace orv
