#include "platform/ui/Alert.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.hpp"
#include "platform/ui/TextField.hpp"

namespace platform::ui {

namespace {

constexpr double kAlertWidth = 260;
constexpr double kPad = 20;
constexpr double kAlertGap = 8;

struct AlertState {
    std::deque<int> answers;
    std::vector<Alert::Record> records;
};

AlertState& alertState() {
    static AlertState s;
    return s;
}

} // namespace

std::shared_ptr<Button> Alert::addButton(const std::string& title) {
    auto b = Button::push(title);
    b->setIdentifier("alert-button-" + std::to_string(buttons_.size()));
    if (buttons_.empty()) b->keyEquivalent = "\r";
    else if (title == "Cancel") b->keyEquivalent = "\x1b";
    buttons_.push_back(b);
    panel_.reset();
    return b;
}

std::shared_ptr<Panel> Alert::window() {
    if (panel_) return panel_;
    if (buttons_.empty()) addButton("OK");
    const double inner = kAlertWidth - 2 * kPad;
    auto message = TextField::wrappingLabel(messageText);
    message->setFont(Font::system(13, FontWeight::Bold));
    message->setAlignment(TextAlignment::Center);
    message->setPreferredMaxLayoutWidth(inner);
    message->sizeToFit();
    message->setIdentifier("alert-message");
    std::shared_ptr<TextField> info;
    if (!informativeText.empty()) {
        info = TextField::wrappingLabel(informativeText);
        info->setFont(Font::system(11));
        info->setAlignment(TextAlignment::Center);
        info->setPreferredMaxLayoutWidth(inner);
        info->sizeToFit();
        info->setIdentifier("alert-informative");
    }
    // Buttons stack full width, first (default) on top, as the platform
    // lays out a narrow alert.
    const double buttonH = 24;
    double height = kPad + message->frame().height();
    if (info) height += kAlertGap + info->frame().height();
    if (accessoryView) height += kAlertGap + accessoryView->frame().height();
    height += kPad + buttons_.size() * (buttonH + kAlertGap) - kAlertGap + kPad;

    panel_ = Panel::make({0, 0, kAlertWidth, std::ceil(height)}, style::titled | style::fullSizeContentView);
    panel_->canBecomeKeyOverride = true;
    panel_->setLevel(level::modalPanel);
    panel_->setHidesOnDeactivate(false);
    auto content = panel_->contentView();
    double top = std::ceil(height) - kPad;
    auto place = [&](const std::shared_ptr<View>& v, double width) {
        v->setFrame({kPad + (inner - width) / 2, top - v->frame().height(), width, v->frame().height()});
        content->addSubview(v);
        top -= v->frame().height() + kAlertGap;
    };
    place(message, inner);
    if (info) place(info, inner);
    if (accessoryView) place(accessoryView, std::min(inner, accessoryView->frame().width()));
    top -= kPad - kAlertGap;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto& b = buttons_[i];
        b->setFrameSize({inner, buttonH});
        b->action = [i](Control&) { Application::shared().stopModal(modal::firstButton + int(i)); };
        place(b, inner);
    }
    if (auto s = Screen::main()) {
        const Rect vis = s->visibleFrame();
        panel_->setFrameOrigin({std::round(vis.midX() - kAlertWidth / 2),
                                std::round(vis.minY() + (vis.height() - height) * 2 / 3)});
    }
    return panel_;
}

int Alert::runModal() {
    auto panel = window();
    Record rec;
    rec.messageText = messageText;
    for (auto& b : buttons_) rec.buttons.push_back(b->title());
    auto& st = alertState();
    if (!st.answers.empty()) {
        const int index = st.answers.front();
        st.answers.pop_front();
        rec.scripted = true;
        rec.response = index >= 0 && size_t(index) < buttons_.size() ? modal::firstButton + index : modal::abort;
    } else {
        rec.response = Application::shared().runModal(panel);
        panel->orderOut();
    }
    if (st.records.size() >= keptRecords) st.records.erase(st.records.begin());
    st.records.push_back(rec);
    return rec.response;
}

void Alert::script(int buttonIndex) { alertState().answers.push_back(buttonIndex); }

const std::vector<Alert::Record>& Alert::records() { return alertState().records; }

void Alert::resetForTests() {
    alertState().answers.clear();
    alertState().records.clear();
}

} // namespace platform::ui
