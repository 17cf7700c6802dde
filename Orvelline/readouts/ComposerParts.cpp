#include "Orvelline/readouts/ComposerParts.hpp"

#include <cctype>
#include <utility>

#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace orv::ComposerParts {

std::shared_ptr<EscapablePanel> makePanel(double height, std::function<void()> cancel) {
    auto panel = EscapablePanel::make({0, 0, width, height}, platform::ui::style::titled | platform::ui::style::closable);
    panel->setReleasedWhenClosed(false);
    panel->onCancel = std::move(cancel);
    return panel;
}

void present(const std::shared_ptr<EscapablePanel>& panel, platform::ui::Window* over) {
    if (over && over->isVisible()) {
        over->beginSheet(panel, [](int) {});
        return;
    }
    panel->center();
    panel->makeKeyAndOrderFront();
    platform::ui::Application::shared().activate(true);
}

void close(const std::shared_ptr<EscapablePanel>& panel) {
    if (!panel) return;
    if (auto parent = panel->parentWindow(); parent && parent->attachedSheet() == panel) {
        parent->endSheet(panel);
        return;
    }
    panel->orderOut();
}

void addHeading(platform::ui::View& content, const std::string& heading, double headingY, double blurbY) {
    auto title = platform::ui::TextField::label(heading);
    title->setFont(Theme::serif(17));
    title->setFrame({22, headingY, 516, 24});
    content.addSubview(title);
    auto blurb = Theme::blurbToPlace(blurbText);
    blurb->setFrame({22, blurbY, 516, 32});
    content.addSubview(blurb);
}

std::shared_ptr<platform::ui::Button> addButtons(platform::ui::View& content, double y, std::function<void()> done,
                                                 std::function<void()> reset) {
    auto doneButton = platform::ui::Button::push("Done", [done = std::move(done)](platform::ui::Control&) { done(); });
    doneButton->keyEquivalent = "\r";
    doneButton->setFrame({450, y, 88, 26});
    doneButton->setIdentifier("done");
    content.addSubview(doneButton);

    auto resetButton = platform::ui::Button::push(
        "Back to the default design", [reset = std::move(reset)](platform::ui::Control&) { reset(); });
    resetButton->setBordered(false);
    resetButton->setFont(Theme::ui(12));
    resetButton->setContentTintColor(platform::Color::secondaryLabel());
    resetButton->setFrame({18, y, 220, 26});
    resetButton->setIdentifier("reset");
    content.addSubview(resetButton);
    return doneButton;
}

std::shared_ptr<platform::ui::View> addMenu(std::vector<AddChoice> choices, const platform::Rect& frame) {
    std::vector<QVMenuAction> actions;
    for (auto& choice : choices) {
        QVMenuAction add(choice.title + ": " + choice.explanation, choice.id);
        add.action = std::move(choice.choose);
        actions.push_back(std::move(add));
    }
    auto menu = MenuKitBridge::pullDown("Add\u2026", "Add an element", {QVMenuSection(std::move(actions))}, frame);
    menu->setIdentifier("add");
    return menu;
}

} // namespace orv::ComposerParts
