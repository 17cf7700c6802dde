#include "Orvelline/kit/MenuKitPopUp.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/DisplayOptions.hpp"

namespace orv::MenuKitBridge {

using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::Size;
using platform::ui::View;

// ---- Pop-up

void PopUpModel::publish() {
    auto copy = observers;
    for (auto& o : copy)
        if (o) o();
}
void PopUpModel::setTitles(std::vector<std::string> t) {
    titles = std::move(t);
    publish();
}
void PopUpModel::setSelected(int s) {
    selected = s;
    publish();
}
void PopUpModel::setEnabled(bool on) {
    enabled = on;
    publish();
}

PopUpField::PopUpField(std::shared_ptr<PopUpModel> m) : model(std::move(m)) {
    environment.qvMenuStyle = MenuKitBridge::style();
    std::weak_ptr<bool> alive = alive_;
    model->observers.push_back([this, alive] {
        if (alive.expired()) return;
        rebuild();
    });
    rebuild();
}

void PopUpField::rebuild() {
    const bool sameTitles = picker_ && shownTitles_ == model->titles;
    if (!sameTitles) {
        if (picker_) picker_->removeFromSuperview();
        QVMenuPickerView::Config c;
        c.label = model->label;
        c.searchThreshold = 12;
        for (size_t i = 0; i < model->titles.size(); ++i) c.options.emplace_back(model->titles[i], i);
        std::weak_ptr<PopUpModel> weak = model;
        c.selection = [weak]() -> std::optional<size_t> {
            auto m = weak.lock();
            if (!m || m->selected < 0 || size_t(m->selected) >= m->titles.size()) return std::nullopt;
            return size_t(m->selected);
        };
        c.select = [weak](size_t i) {
            auto m = weak.lock();
            if (!m) return;
            m->setSelected(int(i));
            if (m->onPick) m->onPick(int(i));
        };
        picker_ = std::make_shared<QVMenuPickerView>(std::move(c));
        picker_->setAccessibilityLabel(model->label);
        addSubview(picker_);
        shownTitles_ = model->titles;
        setNeedsLayout();
    }
    picker_->setEnabled(model->enabled);
    picker_->setNeedsDisplay();
    setNeedsDisplay();
}

void PopUpField::layout() {
    picker_->setFrame(bounds());
    picker_->layout();
    QVEnvironmentHost::layout();
}

Size PopUpField::intrinsicContentSize() const { return picker_->intrinsicContentSize(); }

MKPopUp::MKPopUp(const std::string& label) : View(Rect(0, 0, 220, 38)), model(std::make_shared<PopUpModel>()) {
    model->label = label;
    setAccessibilityLabel(label);
    // A screen reader (and `simmac controls`) reads it as a pop-up.
    setAccessibilityRole("AXPopUpButton");
    // The model never keeps the view alive: a pick after the view is gone sends nothing.
    std::weak_ptr<bool> alive = alive_;
    model->onPick = [this, alive](int) {
        if (alive.expired() || !action) return;
        action(*this);
    };
    host = std::make_shared<PopUpField>(model);
    host->setFrame(bounds());
    host->setAutoresizingMask(platform::ui::autoresize::fill);
    addSubview(host);
}

std::shared_ptr<MKPopUp> MKPopUp::make(const std::string& label) { return std::make_shared<MKPopUp>(label); }

void MKPopUp::publishTitles() {
    std::vector<std::string> t;
    for (auto& [title, id] : items) t.push_back(title);
    model->setTitles(std::move(t));
    setNeedsLayout();
}

void MKPopUp::addItem(const std::string& title, std::any id) {
    items.emplace_back(title, std::move(id));
    publishTitles();
}

void MKPopUp::addItems(const std::vector<std::string>& titles) {
    for (const auto& t : titles) addItem(t);
}

void MKPopUp::removeAllItems() {
    items.clear();
    model->setTitles({});
    model->setSelected(0);
    setNeedsLayout();
}

void MKPopUp::selectItem(int index) {
    const int last = std::max(0, int(items.size()) - 1);
    model->setSelected(std::clamp(index, 0, last));
}

void MKPopUp::selectItem(const std::string& title) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].first == title) {
            model->setSelected(int(i));
            return;
        }
}

namespace {
std::optional<std::string> textID(const std::any& id) {
    if (auto s = std::any_cast<std::string>(&id)) return *s;
    if (auto s = std::any_cast<const char*>(&id); s && *s) return std::string(*s);
    return std::nullopt;
}
} // namespace

void MKPopUp::select(const std::optional<std::string>& id) {
    for (size_t i = 0; i < items.size(); ++i)
        if (textID(items[i].second) == id) {
            selectItem(int(i));
            return;
        }
}

int MKPopUp::indexOfSelectedItem() const { return items.empty() ? -1 : model->selected; }

std::string MKPopUp::accessibilityValue() const { return titleOfSelectedItem().value_or(""); }

std::optional<std::string> MKPopUp::titleOfSelectedItem() const {
    const int s = model->selected;
    if (s < 0 || size_t(s) >= items.size()) return std::nullopt;
    return items[size_t(s)].first;
}

std::any MKPopUp::selectedID() const {
    const int s = model->selected;
    if (s < 0 || size_t(s) >= items.size()) return {};
    return items[size_t(s)].second;
}

Size MKPopUp::intrinsicContentSize() const {
    double w = 142;
    if (!items.empty()) {
        double widest = 0;
        for (auto& [title, id] : items) widest = std::max(widest, platform::text::width(title, Font::system(15)));
        w = std::ceil(widest + 62);
    }
    w = std::min(std::max(w, minWidth), maxWidth);
    return {w, 38};
}

MKPopUp& MKPopUp::fit(double min) {
    const double w = std::min(std::max(min, intrinsicContentSize().width), maxWidth);
    setFrame(Rect(frame().origin, Size{w, 38}));
    return *this;
}

// ---- Pull-down and attached menus

PullLabel::PullLabel(std::string t) : View(Rect{}), title(std::move(t)) {
    setFlipped(true);
    setAccessibilityLabel(title);
}

Size PullLabel::intrinsicContentSize() const {
    return {std::ceil(20 + platform::text::width(title, Font::system(12)) + 6 + 9), height};
}

void PullLabel::draw(Context& ctx, const Rect&) {
    const QVEnvironmentValues env = qvEnvironment(*this);
    const QVMenuTheme& t = env.qvMenuStyle.theme(env.colorScheme);
    const Rect b = bounds();
    ctx.setFillColor(t.panel);
    ctx.fill(Path::roundedRect(b, 8));
    ctx.setStrokeColor(t.line);
    ctx.setLineWidth(1);
    ctx.stroke(Path::roundedRect(b.insetBy(0.5, 0.5), 7.5));
    platform::TextAttributes a;
    a.font = Font::system(12);
    a.color = t.ink;
    platform::ParagraphStyle ps;
    ps.lineBreak = platform::LineBreakMode::TruncateTail;
    ps.maximumLines = 1;
    platform::symbols::Configuration config;
    config.pointSize = 9;
    config.weight = FontWeight::Semibold;
    config.paletteColor = t.muted;
    auto chevron = platform::symbols::symbol("chevron.down", config);
    const double cw = chevron ? chevron->size().width : 0;
    platform::TextLayout text(platform::AttributedString(title, a), std::max(1.0, b.width() - 20 - 6 - cw), ps);
    const double total = text.size().width + 6 + cw;
    double x = std::max(10.0, b.midX() - total / 2);
    text.draw(ctx, {x, b.midY() - text.size().height / 2});
    if (chevron) {
        const Size s = chevron->size();
        chevron->drawIn(ctx, Rect(x + text.size().width + 6, b.midY() - s.height / 2, s.width, s.height));
    }
}

MenuHostField::MenuHostField(std::string name, std::vector<QVMenuSection> sections, std::optional<std::string> pull) {
    environment.qvMenuStyle = MenuKitBridge::style();
    std::shared_ptr<View> label;
    if (pull)
        label = std::make_shared<PullLabel>(*pull);
    else
        label = std::make_shared<View>(Rect{}); // clear; the whole rectangle takes clicks through the menu
    pullDown_ = pull.has_value();
    menu_ = std::make_shared<QVActionMenu>(std::move(name), std::move(sections), label);
    addSubview(menu_);
}

void MenuHostField::layout() {
    // A pull-down face is 26 pt high across the whole width, centred in a
    // taller host; an invisible cover takes the whole host.
    const platform::Rect b = bounds();
    const double h = std::min(b.height(), PullLabel::height);
    menu_->setFrame(pullDown_ ? platform::Rect(b.minX(), b.midY() - h / 2, b.width(), h) : b);
    menu_->layout();
    QVEnvironmentHost::layout();
}

MKMenuHost::MKMenuHost(Rect frame, const std::string& name, std::vector<QVMenuSection> sections,
                       std::optional<std::string> pull)
    : View(frame) {
    setAccessibilityLabel(name);
    field = std::make_shared<MenuHostField>(name, std::move(sections), std::move(pull));
    field->setFrame(bounds());
    field->setAutoresizingMask(platform::ui::autoresize::fill);
    addSubview(field);
}

std::shared_ptr<MKMenuHost> pullDown(const std::string& title, const std::string& name,
                                     std::vector<QVMenuSection> sections, Rect frame) {
    return std::make_shared<MKMenuHost>(frame, name, std::move(sections), title);
}

void attachMenu(platform::ui::Button& button, const std::string& name, std::vector<QVMenuSection> sections) {
    button.action = nullptr;
    auto host = std::make_shared<MKMenuHost>(button.bounds(), name, std::move(sections), std::nullopt);
    host->setAutoresizingMask(platform::ui::autoresize::fill);
    button.addSubview(host);
}

} // namespace orv::MenuKitBridge
