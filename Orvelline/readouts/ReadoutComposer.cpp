#include "Orvelline/readouts/ReadoutComposer.hpp"

#include <algorithm>
#include <any>
#include <utility>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/readouts/ComposerParts.hpp"
#include "Orvelline/readouts/ElementChip.hpp"
#include "Orvelline/readouts/ItemPreview.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Window.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {

ReadoutComposer& ReadoutComposer::shared() {
    static ReadoutComposer composer;
    return composer;
}

ReadoutComposer::~ReadoutComposer() {
    // The panel's buttons and chips call back into this composer.
    if (!window_) return;
    window_->onCancel = nullptr;
    ComposerParts::close(window_);
    window_->close();
}

void ReadoutComposer::makeWindow() { window_ = ComposerParts::makePanel(260, [this] { done(); }); }

void ReadoutComposer::show(const ReadoutModule& module, platform::ui::Window* over, std::function<void()> onChange) {
    module_ = module;
    ids_ = ReadoutStore::ids(module);
    onChange_ = std::move(onChange);
    if (!window_) makeWindow();
    window_->setTitle("Edit the " + platform::intl::asciiLower(module.name) + " item");
    rebuild();
    ComposerParts::present(window_, over);
}

platform::ui::View* ReadoutComposer::initialResponderForSelfTest(const ReadoutModule& module) {
    module_ = module;
    ids_ = ReadoutStore::ids(module);
    if (!window_) makeWindow();
    rebuild();
    return window_->initialFirstResponder();
}

void ReadoutComposer::done() { ComposerParts::close(window_); }

void ReadoutComposer::rebuild() {
    if (!window_ || !module_) return;
    const ReadoutModule& module = *module_;
    auto content = std::make_shared<platform::ui::View>(platform::Rect{0, 0, width, height});
    ComposerParts::addHeading(*content, "What the " + platform::intl::asciiLower(module.name) + " item prints", 214, 176);
    auto strip = ReadoutPreview::strip(module, ids_, 516, 32);
    strip->setFrameOrigin({22, 136});
    strip->setIdentifier("strip");
    content->addSubview(strip);

    const int count = int(ids_.size());
    double x = 22;
    for (int i = 0; i < count; ++i) {
        const auto spec = module.spec(ids_[size_t(i)]);
        if (!spec) continue; // keeps its place; the store drops it on the next read
        auto chip = std::make_shared<ElementChip>(platform::Rect{x, 92, 0, 26});
        chip->focusKey = "#" + std::to_string(i);
        chip->configure(spec->title, i > 0, i < count - 1, count > 1, module.enableSwitchTitle, i, count);
        chip->setToolTip(spec->explanation);
        chip->onLeft = [this, i] { moveElement(i, i - 1); };
        chip->onRight = [this, i] { moveElement(i, i + 1); };
        chip->onRemove = [this, i] { removeElement(i); };
        content->addSubview(chip);
        x = chip->frame().maxX() + 8;
    }

    std::vector<ComposerParts::AddChoice> choices;
    for (const auto& element : module.elements)
        choices.push_back({element.id, element.title, element.explanation, [this, id = element.id] {
                               platform::ui::MenuItem item(id);
                               item.representedObject = id;
                               addElement(item);
                           }});
    content->addSubview(ComposerParts::addMenu(std::move(choices), {x, 92, 108, 26}));

    auto done = ComposerParts::addButtons(*content, 18, [this] { this->done(); }, [this] { resetToDefault(); });
    window_->setContentSize({width, height});
    window_->setContentView(content);
    // A rebuild runs inside an action of the body it replaces: the old body
    // lives until the next one.
    retired_ = std::exchange(body_, content);
    window_->setInitialFirstResponder(done.get());
}

void ReadoutComposer::commit() {
    if (!module_) return;
    ReadoutStore::set(*module_, ids_);
    if (module_->key == Readouts::weather().key) SettingsBridge::run(SettingsBridge::syncWeather);
    else SettingsBridge::run(SettingsBridge::syncMetrics);
    Stats::record("settings.change");
    if (onChange_) onChange_();
    rebuild();
    if (pendingFocus_ && window_ && window_->contentView())
        (void)ElementChip::restoreFocus(*pendingFocus_, *window_->contentView());
    pendingFocus_.reset();
}

void ReadoutComposer::moveElement(int from, int to) {
    const int count = int(ids_.size());
    if (from < 0 || from >= count || to < 0 || to >= count) return;
    std::swap(ids_[size_t(from)], ids_[size_t(to)]);
    pendingFocus_ = "#" + std::to_string(to);
    commit();
}

void ReadoutComposer::removeElement(int index) {
    const int count = int(ids_.size());
    if (index < 0 || index >= count || count <= 1) return;
    ids_.erase(ids_.begin() + index);
    pendingFocus_ = "#" + std::to_string(std::min(index, count - 2));
    commit();
}

void ReadoutComposer::resetToDefault() {
    if (!module_) return;
    ids_ = module_->defaultIDs();
    commit();
}

void ReadoutComposer::addElement(const platform::ui::MenuItem& item) {
    const auto* id = std::any_cast<std::string>(&item.representedObject);
    if (!id || !module_) return;
    ids_.push_back(*id);
    commit();
}

} // namespace orv
