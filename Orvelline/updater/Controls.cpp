// The updater's settings block.
#include "Orvelline/updater/Controls.hpp"

#include <algorithm>

#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;

namespace {

constexpr double kSpacing = 8;
constexpr double kWidth = 420;

ui::ControlState stateOf(bool on) { return on ? ui::ControlState::On : ui::ControlState::Off; }

} // namespace

QVUpdateControls::QVUpdateControls(std::string name) : appName(std::move(name)) {}

std::shared_ptr<QVUpdateControls> QVUpdateControls::make(const std::string& appName) {
    auto block = std::make_shared<QVUpdateControls>(appName);
    block->build();
    block->refresh();
    // Each block adds one link; a link whose block is gone only forwards.
    std::weak_ptr<QVUpdateControls> weak = block;
    auto earlier = QVUpdate::onStatus;
    QVUpdate::onStatus = [earlier, weak](const std::string& text) {
        if (earlier) earlier(text);
        platform::MainLoop::post([weak, text] {
            if (auto self = weak.lock()) self->status->setText(text);
        });
    };
    return block;
}

void QVUpdateControls::build() {
    std::weak_ptr<QVUpdateControls> weak = std::static_pointer_cast<QVUpdateControls>(shared_from_this());
    double y = 0;
    auto place = [this, &y](const std::shared_ptr<ui::View>& v, double height) {
        v->setFrame({{0, y}, {kWidth, height}});
        addSubview(v);
        y += height + kSpacing;
    };
    auto heading = ui::TextField::label("Software Update");
    heading->setFont(platform::Font::system(13, platform::FontWeight::Bold));
    place(heading, 17);

    auto row = [&](const std::string& title, std::shared_ptr<ui::Switch>& sw, bool isMaster) {
        sw = ui::Switch::make(false, [weak, isMaster](ui::Control& c) {
            auto self = weak.lock();
            if (!self) return;
            if (isMaster) self->masterToggled();
            else self->anyToggled(static_cast<ui::Switch&>(c));
        });
        auto holder = std::make_shared<ui::View>();
        holder->setFrame({{0, y}, {kWidth, ui::Switch::naturalSize.height}});
        auto label = ui::TextField::label(title);
        label->setFont(platform::Font::system(12));
        label->setFrame({{0, 3}, {kWidth - ui::Switch::naturalSize.width - kSpacing, 16}});
        sw->setFrame({{kWidth - ui::Switch::naturalSize.width, 0}, ui::Switch::naturalSize});
        holder->addSubview(label);
        holder->addSubview(sw);
        addSubview(holder);
        y += ui::Switch::naturalSize.height + kSpacing;
    };
    row("Automatically keep " + appName + " up to date", master, true);
    row("Automatically check for updates", check, false);
    row("Automatically download updates", download, false);
    row("Automatically install updates", install, false);
    row("Install updates silently, even while I'm using " + appName, silent, false);

    checkButton = ui::Button::push("Check for Updates Now", [weak](ui::Control&) {
        if (auto self = weak.lock()) self->checkNow();
    });
    checkButton->setBezelStyle(ui::BezelStyle::Push);
    checkButton->sizeToFit();
    checkButton->setFrameOrigin({0, y});
    addSubview(checkButton);
    y += checkButton->frame().size.height + kSpacing;

    status = ui::TextField::label("");
    status->setFont(platform::Font::system(11));
    status->setTextColor(platform::Color::secondaryLabel());
    status->setFrame({{0, y}, {kWidth, 14}});
    addSubview(status);
    setFrame({{0, 0}, {kWidth, y + 14}});
}

void QVUpdateControls::refresh() {
    const bool c = QVUpdate::autoCheck(), d = QVUpdate::autoDownload(), i = QVUpdate::autoInstall();
    check->setState(stateOf(c));
    download->setState(stateOf(d));
    install->setState(stateOf(i));
    silent->setState(stateOf(QVUpdate::silentWhenActive()));
    master->setState(stateOf(QVUpdate::fullyAutomatic()));
    download->setEnabled(c);
    install->setEnabled(c && d);
    silent->setEnabled(c && d && i);
    status->setText(QVUpdate::currentVersionString());
}

void QVUpdateControls::masterToggled() {
    QVUpdate::setFullyAutomatic(master->isOn());
    refresh();
}

void QVUpdateControls::anyToggled(ui::Switch& flipped) {
    const bool on = flipped.isOn();
    if (&flipped == check.get()) QVUpdate::setAutoCheck(on);
    else if (&flipped == download.get()) QVUpdate::setAutoDownload(on);
    else if (&flipped == install.get()) QVUpdate::setAutoInstall(on);
    else if (&flipped == silent.get()) QVUpdate::setSilentWhenActive(on);
    refresh();
}

void QVUpdateControls::checkNow() { (void)QVUpdate::checkNow(true); }

} // namespace orv
