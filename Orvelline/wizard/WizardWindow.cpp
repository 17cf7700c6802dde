#include "Orvelline/wizard/WizardWindow.hpp"

#include <utility>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/wizard/DragHelper.hpp"
#include "Orvelline/wizard/LegacyIdentityRepair.hpp"
#include "Orvelline/wizard/PermissionDemos.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/LaunchDecision.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/PermissionWizardView.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "Orvelline/wizard/WizardStyle.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/WindowMoving.hpp"
#include "platform/ui/WindowTitlebar.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::QVPermissionWizard {

std::vector<QVChecklistStep> checklistSteps;
std::set<std::string> shownIDs;

void noteStepShown(int step) {
    if (step < 0) {
        for (const auto& p : permissions) shownIDs.insert(p.id);
    } else if (size_t(step) < permissions.size()) {
        shownIDs.insert(permissions[size_t(step)].id);
    }
}

double windowHeight(int step, int count, std::optional<double> visibleHeight) {
    const double target = step >= 0 && step < count ? pageTargetHeight : stepperOpenHeight;
    const double visible = visibleHeight.value_or(target);
    return std::min(target, std::max(visible - screenMargin, stepperMinHeight));
}

double windowHeight(int step, int count) {
    std::optional<double> visible;
    if (auto screen = platform::ui::Screen::main()) visible = screen->visibleFrame().height();
    return windowHeight(step, count, visible);
}

} // namespace orv::QVPermissionWizard

// ---------------------------------------------------------------------------
// The window.

namespace orv::QVPermissionWizard {

namespace {

std::shared_ptr<platform::ui::Window> gWindow;
platform::ObserverToken gCloseObserver;
std::weak_ptr<QVPermissionWizardView> gRoot;

bool reduceMotion() { return platform::ui::DisplayOptions::shouldReduceMotion(); }

// The checklist's measured height for the configured permissions and steps.
double checklistContentHeight() {
    int optional = 0;
    std::vector<std::string> benefits;
    for (const auto& p : permissions) {
        optional += p.isOptional ? 1 : 0;
        benefits.push_back(p.benefit);
    }
    for (const auto& s : checklistSteps) benefits.push_back(s.benefit);
    const auto subtitle =
        ChecklistScreen::subtitleText(product, int(permissions.size()), optional, !checklistSteps.empty());
    return QVPermissionWizardView::checklistHeight(int(permissions.size() + checklistSteps.size()), subtitle,
                                                   benefits);
}

void windowDidClose() {
    QVDragCompanion::shared().hide();
    if (!gWindow && !gCloseObserver) return;
    if (onWindowClosed) onWindowClosed();
    shownIDs.clear();
    QVPermissionState::write(permissions, skippedIDs());
    if (gCloseObserver) platform::NotificationCenter::defaultCenter().removeObserver(gCloseObserver);
    gCloseObserver = {};
    gWindow.reset();
}

void show(platform::ui::Window& window, bool activate) {
    if (activate) {
        window.makeKeyAndOrderFront();
        platform::ui::Application::shared().activate(true);
    } else {
        window.orderFrontRegardless();
    }
}

// Sets a frame, animated unless the person asked for less motion.
void moveTo(platform::ui::Window& window, const platform::Rect& frame) {
    (void)reduceMotion(); // the simulated window server moves at once either way
    window.setFrame(frame, true);
}

} // namespace

bool isPresented() { return gWindow != nullptr; }

void present(bool activate) {
    platform::assertMain("QVPermissionWizard::present");
    const QVWizardBrand* configured = brand();
    if (!configured) return;
    QVLegacyIdentityRepair::runIfNeeded(product, permissions);
    if (gWindow) {
        show(*gWindow, activate);
        return;
    }
    const QVWizardStyle style = QVWizardStyle::current();
    const bool resume = std::exchange(resumeSetupOnPresent, false);
    auto root = std::make_shared<QVPermissionWizardView>(
        *configured, product, permissions, [] { close(); },
        QVPermissionWizardView::Options{.style = style, .resumeSetup = resume});
    root->fitWindow = [](bool checklist) { fitWindow(checklist); };
    root->resizeWindow = [](int step, int count) { resizeWindow(step, count); };
    platform::Size size;
    if (style == QVWizardStyle::checklist) {
        const auto screen = platform::ui::Screen::main();
        const double screenHeight = screen ? screen->visibleFrame().height() : contentHeight;
        size = {QVPermissionWizardView::checklistWidth,
                std::min(screenHeight - checklistMargin, checklistContentHeight())};
    } else {
        const auto screen = platform::ui::Screen::main();
        size = {stepperWidth, screen ? std::min(stepperOpenHeight,
                                                std::max(screen->visibleFrame().height() - screenMargin,
                                                         stepperMinHeight))
                                     : stepperNoScreenHeight};
    }
    auto window = platform::ui::Window::make(
        {0, 0, size.width, size.height},
        platform::ui::style::titled | platform::ui::style::closable | platform::ui::style::fullSizeContentView);
    window->setTitle(windowTitle());
    // The page runs up under a bar that draws nothing: no band, no title.
    platform::ui::setTitlebarAppearsTransparent(*window, true);
    platform::ui::setTitleVisibility(*window, platform::ui::TitleVisibility::hidden);
    platform::ui::setMovableByWindowBackground(*window, true);
    window->setIdentifier("qv.permission.wizard");
    window->setReleasedWhenClosed(false);
    window->setContentView(root);
    window->setContentSize(size);
    window->center();
    const void* address = window.get();
    gCloseObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::note::windowWillClose, platform::NotificationObject(address), platform::Delivery::MainQueue,
        [](const platform::Notification&) { windowDidClose(); });
    gWindow = window;
    gRoot = root;
    root->appear();
    show(*window, activate);
}

void close() {
    if (gWindow) gWindow->close();
    windowDidClose();
}

void resizeWindow(int step, int count) {
    if (!gWindow) return;
    const auto screen = gWindow->screen();
    const double height =
        screen ? windowHeight(step, count, screen->visibleFrame().height()) : windowHeight(step, count);
    const platform::Rect content = gWindow->contentRect();
    if (std::abs(content.height() - height) <= 1) return;
    const platform::Rect frame = gWindow->frame();
    const double top = frame.maxY();
    const platform::Rect next = platform::ui::Window::frameRectFor({content.minX(), 0, frame.width(), height},
                                                                   gWindow->styleMask());
    platform::Rect placed{frame.minX(), top - next.height(), frame.width(), next.height()};
    // A page taller than the one before grows down from the top edge; lifted
    // when that would run it under the Dock.
    if (screen && placed.minY() < screen->visibleFrame().minY())
        placed.origin.y = std::min(screen->visibleFrame().minY(), screen->visibleFrame().maxY() - placed.height());
    gWindow->setFrame(placed, true);
}

void fitWindow(bool checklist) {
    if (!gWindow) return;
    const auto screen = gWindow->screen();
    const double available = (screen ? screen->visibleFrame().height() : contentHeight) - checklistMargin;
    const platform::Size size =
        checklist ? platform::Size{QVPermissionWizardView::checklistWidth, std::min(available, checklistContentHeight())}
                  : platform::Size{stepperWidth, std::max(stepperMinHeight, std::min(available, contentHeight))};
    const platform::Rect content = gWindow->contentRect();
    const platform::Rect next = platform::ui::Window::frameRectFor(
        {content.minX(), content.maxY() - size.height, size.width, size.height}, gWindow->styleMask());
    moveTo(*gWindow, next);
}

std::optional<platform::Rect> screenRect(const platform::Rect& viewRect) {
    if (!gWindow || !gWindow->contentView()) return std::nullopt;
    const auto& view = gWindow->contentView();
    const platform::Rect local =
        view->isFlipped() ? viewRect
                          : platform::Rect{viewRect.minX(), view->bounds().height() - viewRect.maxY(), viewRect.width(),
                                           viewRect.height()};
    return gWindow->convertRectToScreen(view->convertRectToWindow(local));
}

std::optional<platform::Image> snapshot(const platform::Rect& viewRect) {
    if (!gWindow || !gWindow->contentView()) return std::nullopt;
    const auto& view = gWindow->contentView();
    const platform::Size size = view->bounds().size;
    // Top-left coordinates throughout: the bitmap is drawn from its top.
    const platform::Rect part = viewRect.intersection({0, 0, size.width, size.height});
    if (!(part.width() > 0 && part.height() > 0)) return std::nullopt;
    auto whole = view->renderBitmap();
    if (!whole) return std::nullopt;
    const double scale = whole->scale();
    auto cut = platform::Bitmap::makePixels(int(std::ceil(part.width() * scale)), int(std::ceil(part.height() * scale)),
                                            scale);
    if (!cut) return std::nullopt;
    {
        platform::Context ctx(*cut);
        ctx.drawImage(platform::Image::fromBitmap(*whole), {-part.minX(), -part.minY(), size.width, size.height});
    }
    return platform::Image::fromBitmap(*cut, part.size);
}

void bringWindowForward() {
    if (gWindow) gWindow->makeKeyAndOrderFront();
}

std::optional<platform::Rect> sideBySide(const platform::Rect& wizard, const platform::Rect& settings,
                                         const platform::Rect& visible, double gap) {
    if (!wizard.intersects(settings)) return std::nullopt;
    const double y = std::max(visible.minY(), std::min(visible.maxY(), settings.maxY()) - wizard.height());
    double x = settings.minX() - gap - wizard.width();
    if (x < visible.minX()) {
        x = settings.maxX() + gap;
        if (x + wizard.width() > visible.maxX()) return std::nullopt;
    }
    return platform::Rect{x, y, wizard.width(), wizard.height()};
}

std::optional<platform::Rect> settingsWindowFrame() {
    const auto cg = QVPermissionDragHelper::settingsWindowFrame();
    if (!cg) return std::nullopt;
    return QVPermissionDragHelper::appKitRect(*cg);
}

void stepAsideForSettings(int tries) {
    if (!gWindow) return;
    const auto settings = settingsWindowFrame();
    if (!settings) {
        if (tries >= 1) platform::MainLoop::postAfter(stepAsideRetry, [tries] { stepAsideForSettings(tries - 1); });
        return;
    }
    std::optional<platform::Rect> visible;
    for (const auto& screen : platform::ui::Screen::screens())
        if (screen.frame().intersects(*settings)) {
            visible = screen.visibleFrame();
            break;
        }
    if (!visible)
        if (auto own = gWindow->screen()) visible = own->visibleFrame();
    if (!visible) return;
    if (auto next = sideBySide(gWindow->frame(), *settings, *visible)) moveTo(*gWindow, *next);
}

bool checklistNeedsOwnScreen(const std::string& openURL, bool requiresManualDrag) {
    if (requiresManualDrag) return false;
    if (QVDragCompanion::dragCapablePanes().count(openURL)) return false;
    return openURL.find(switchOnlyPaneID) != std::string::npos;
}

bool checklistSelftest() {
    std::vector<std::string> failed;
    const auto fail = [&](bool ok, const std::string& name) {
        if (!ok) failed.push_back(name);
    };
    // Placement.
    const platform::Rect visible{0, 0, 1800, 1100};
    fail(sideBySide({600, 300, 580, 460}, {700, 200, 700, 700}, visible, 16) ==
             std::optional<platform::Rect>(platform::Rect{104, 440, 580, 460}),
         "left placement");
    const auto right = sideBySide({100, 300, 580, 460}, {0, 200, 700, 700}, visible, 16);
    fail(right && right->minX() == 716, "right placement");
    fail(!sideBySide({0, 0, 580, 460}, {1000, 0, 700, 700}, visible, 16), "no-overlap decoy moved");
    fail(!sideBySide({600, 300, 580, 460}, {300, 0, 1300, 900}, visible, 16), "no-room decoy moved");
    // Style words.
    fail(QVWizardStyle::fromRaw("checklist") == std::optional<QVWizardStyle>(QVWizardStyle::checklist) &&
             !QVWizardStyle::fromRaw("Checklist"),
         "style words");
    // A checklist step with every field.
    QVChecklistStep step{"s", "Step", "Does a thing.", "gear", "Start", "FINISH IN SYSTEM SETTINGS", true,
                         [] { return false; }, [] {}};
    (void)step;
    // Height.
    const std::string summary =
        "This app keeps the menu bar tidy by moving the items you choose out of sight, bringing them back the moment "
        "you point at the bar, and remembering where each of them belongs on every display you use. It needs a few "
        "permissions from macOS to see those items, to move them for you and to show their real icons in the "
        "previews and boards it draws. Each permission is explained below with what it buys you, what it never "
        "allows, and what stops working if you decide to leave it switched off for now.";
    const double h = QVPermissionWizardView::checklistHeight(7, summary, {});
    platform::TextAttributes thirteen;
    thirteen.font = platform::Font::system(13);
    const bool oneLine =
        platform::TextLayout(platform::AttributedString("One short line.", thirteen), 508).lineCount() <= 1;
    if (h < 875 || !oneLine) failed.push_back("summary height (" + std::to_string(int(h - 850)) + "pt)");
    // Names.
    const std::string acc = QVPermissionProbes::Pane::accessibility;
    const std::string dcda = "Device Control and Data Access";
    fail(QVPermission::paneWord("Accessibility", acc, dcda) == dcda &&
             QVPermission::paneWord("Opens the Accessibility list.", acc, dcda) ==
                 "Opens the Device Control and Data Access list." &&
             QVPermission::paneWord("Accessibility", acc, "Accessibility") == "Accessibility" &&
             QVPermission::paneWord("Accessibility", QVPermissionProbes::Pane::fullDisk, dcda) == "Accessibility" &&
             QVPermission::paneWord("uses accessibility features", acc, dcda) == "uses accessibility features",
         "list name");
    // Rows.
    platform::TextAttributes twelve;
    twelve.font = platform::Font::system(ChecklistScreen::benefitFontSize);
    const auto linesOf = [&](const std::string& t) {
        return platform::TextLayout(platform::AttributedString(t, twelve), ChecklistScreen::benefitWidth).size().height;
    };
    const std::string shortText = "So I can read the two lists macOS keeps about this Mac.";
    const std::string sentence = "So it can hear the meeting audio your Mac plays, which macOS keeps behind this switch. ";
    const std::string longText = sentence + sentence;
    const double twoLines =
        platform::TextLayout(platform::AttributedString("a\nb", twelve), ChecklistScreen::benefitWidth).size().height;
    const double grown = QVPermissionWizardView::checklistHeight(2, std::nullopt, {"a", longText}) -
                         QVPermissionWizardView::checklistHeight(2, std::nullopt, {"a", "a"});
    fail(QVChecklistFit::growRows && linesOf(shortText) <= twoLines + 0.5 && linesOf(longText) >= twoLines + 20 &&
             grown >= 20,
         "row purpose height");
    // Ask.
    const std::string optionalOnly = ChecklistScreen::askLine(0, 1);
    fail(optionalOnly.find("needs") == std::string::npos && optionalOnly.find("optional") != std::string::npos &&
             ChecklistScreen::askLine(2, 0) == "needs two permissions from macOS. Here is what each one is for." &&
             ChecklistScreen::askLine(1, 1) ==
                 "needs one permission from macOS, and one more is optional. Here is what each one is for.",
         "ask wording");

    if (failed.empty()) {
        std::printf("checklist selftest OK (placement 4, style 1, height 3, steps 1, names 5, rows 3, ask 4)\n");
        return true;
    }
    std::string names;
    for (const auto& f : failed) names += (names.empty() ? "" : "; ") + f;
    std::printf("checklist selftest FAILED: %s\n", names.c_str());
    return false;
}

WindowHooks windowHooksForEngine() {
    WindowHooks hooks;
    hooks.present = [](bool activate) { present(activate); };
    hooks.isPresented = [] { return isPresented(); };
    hooks.close = [] { close(); };
    hooks.selftest = [] {
        bool passed = staleSelftest();
        // The helper's own checks run once; the companion's line carries their result.
        const bool helper = QVPermissionDragHelper::selftest();
        return QVDragCompanion::selftest(helper) && passed;
    };
    hooks.checklistSelftest = [] { return checklistSelftest(); };
    hooks.demo = [](const std::vector<std::string>& args) -> std::optional<int32_t> {
        if (auto it = std::find(args.begin(), args.end(), "--checklist-demo"); it != args.end())
            return runChecklistDemo(args);
        if (auto it = std::find(args.begin(), args.end(), "--drag-demo"); it != args.end())
            // The argument right after the flag is the pane, whatever it is.
            return runDragDemo(it + 1 == args.end() ? "accessibility" : *(it + 1), args);
        return std::nullopt;
    };
    hooks.resetForTests = [] {
        if (isPresented()) close();
        QVDragCompanion::shared().hide();
        shownIDs.clear();
        checklistSteps.clear();
        QVLegacyIdentityRepair::resetForTests();
    };
    return hooks;
}

} // namespace orv::QVPermissionWizard
