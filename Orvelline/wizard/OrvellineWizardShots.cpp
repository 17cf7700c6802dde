#include "Orvelline/wizard/OrvellineWizardShots.hpp"

#include <cstdio>
#include <set>

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/wizard/PermissionWizardView.hpp"
#include "Orvelline/wizard/WizardStyle.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/WindowMoving.hpp"
#include "platform/ui/WindowTitlebar.hpp"

namespace orv::QVPermissionWizard {

namespace {

void check(bool ok, const std::string& label, int& failures) {
    std::printf("  %s  %s\n", ok ? "PASS" : "FAIL", label.c_str());
    if (!ok) ++failures;
}

QVWizardProduct shotProduct() {
    QVWizardProduct p;
    p.name = "Orvelline";
    p.slug = "orvelline";
    return p;
}

// Distinct colours over every 6th pixel, each channel kept to 5 bits.
size_t colourCount(const platform::Bitmap& bitmap) {
    const auto px = bitmap.pixels();
    std::set<int> keys;
    for (int y = 0; y < px.height; y += 6)
        for (int x = 0; x < px.width; x += 6) {
            const auto c = px.at(x, y);
            keys.insert((c[0] * 31 / 255) << 10 | (c[1] * 31 / 255) << 5 | (c[2] * 31 / 255));
        }
    return keys.size();
}

std::shared_ptr<QVPermissionWizardView> makeView(int step, bool dark, QVPermissionWizardView::Options options) {
    options.initialStep = step;
    options.dark = dark;
    auto view = std::make_shared<QVPermissionWizardView>(OrvellinePermissionWizard::brand(), shotProduct(),
                                                         OrvellinePermissionWizard::permissions(), [] {},
                                                         std::move(options));
    return view;
}

} // namespace

int shotStep(const std::string& name, int count) {
    if (name == "summary") return -1;
    if (name == "screen") return 1;
    if (name == "done") return count;
    return 0;
}

int runRenderCLI(const std::string& folder) {
    platform::ui::Application::shared();
    ScratchSuite suite("orvelline.permission-render");
    setStoreForTests(suite.defaults());
    OrvellinePermissionWizard::configure(false);
    (void)platform::fs::makeDirs(folder, 0755);
    int failures = 0;

    const auto& perms = OrvellinePermissionWizard::permissions();
    const QVPermission* location = nullptr;
    for (const auto& p : perms)
        if (p.id == "location") location = &p;
    using Access = CurrentLocation::Access;
    check(location != nullptr, "the wizard declares a Location step", failures);
    check(location && location->isOptional && location->costOfSkipping && !location->costOfSkipping->empty(),
          "the Location step is optional and says what skipping costs", failures);
    check(OrvellinePermissionWizard::locationAnswered(Access::allowed, false) &&
              OrvellinePermissionWizard::locationAnswered(Access::denied, false) &&
              OrvellinePermissionWizard::locationAnswered(Access::systemOff, false) &&
              OrvellinePermissionWizard::locationAnswered(Access::notAsked, true),
          "Location answered: allowed, refused and switched off need no window; not asked does until seen", failures);
    check(!OrvellinePermissionWizard::locationAnswered(Access::notAsked, false),
          "negative control: not asked and not yet seen keeps the step open", failures);
    shownIDs.clear();
    noteStepShown(0);
    check(!shownIDs.count("location"), "seen: a window that only showed step 1 never counts Location as seen",
          failures);
    noteStepShown(-1);
    check(shownIDs.count("location") > 0, "seen: the summary lists every row, Location included", failures);
    shownIDs.clear();

    int locationStep = -1;
    for (size_t i = 0; i < perms.size(); ++i)
        if (perms[i].id == "location") locationStep = int(i);
    QVPermissionWizardView::Readings grants;
    for (const auto& p : perms) grants[p.id] = p.id != "location";
    const int count = int(perms.size());
    for (const auto& [name, step] : {std::pair<std::string, int>{"summary", -1}, {"location", locationStep}}) {
        for (bool dark : {false, true}) {
            const std::string image = name + (dark ? "-dark" : "-light");
            const double height = windowHeight(step, count);
            QVPermissionWizardView::Options options;
            options.forcedGrants = grants;
            auto view = makeView(step, dark, options);
            const auto appearance = dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua();
            view->setFrame({0, 0, stepperWidth, height});
            auto window = platform::ui::Window::make({0, 0, stepperWidth, height}, platform::ui::style::borderless);
            window->setAppearance(appearance);
            window->setReleasedWhenClosed(false);
            window->setContentView(view);
            view->appear();
            view->layoutSubtreeIfNeeded();
            platform::MainLoop::runFor(0.6);
            const auto bitmap = view->renderBitmap(platform::Bitmap::defaultScale, appearance);
            window->close();
            if (!bitmap) {
                check(false, image + ": rasterized", failures);
                continue;
            }
            const size_t colours = colourCount(*bitmap);
            check(colours > 11,
                  image + ": draws real content (" + std::to_string(colours) + " colors, " +
                      std::to_string(int(height)) + "pt tall)",
                  failures);
            const std::string path = folder + "/wizard-" + image + ".png";
            const bool written = bool(bitmap->writePNG(path)) && platform::fs::exists(path);
            check(written, image + ": written to " + path, failures);
        }
    }
    setStoreForTests(nullptr);
    if (failures == 0) std::printf("permission-render OK\n");
    else std::printf("permission-render FAILED (%d)\n", failures);
    return failures == 0 ? 0 : 1;
}

int runShotCLI(const std::vector<std::string>& arguments) {
    auto& app = platform::ui::Application::shared();
    // Lives until the process ends; its file goes with it.
    static ScratchSuite suite("orvelline.permission-shot");
    setStoreForTests(suite.defaults());
    OrvellinePermissionWizard::configure(false);

    std::string name = "summary";
    bool light = false, tickedDead = false, relaunched = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--permission-shot" && i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0)
            name = arguments[i + 1];
        light = light || a == "--light";
        tickedDead = tickedDead || a == "--ticked-dead";
        relaunched = relaunched || a == "--relaunched";
    }
    const auto& perms = OrvellinePermissionWizard::permissions();
    const int count = int(perms.size());
    const int step = shotStep(name, count);
    const double height = windowHeight(step, count);
    app.setActivationPolicy(platform::ui::ActivationPolicy::Regular);
    // The window shows on the simulated Mac's screen, pressable with simmac.
    std::string error;
    if (!platform::ui::WindowServerStatusBarHost::install(platform::host::bundleIdentifier(),
                                                          "Orvelline", &error))
        platform::host::systemLog("Orvelline: the window server did not take this process: " + error);
    platform::ui::WindowServerWindows::install();

    QVPermissionWizardView::Options options;
    QVPermissionWizardView::Readings off;
    std::set<std::string> dead;
    for (const auto& p : perms) {
        off[p.id] = false;
        if (tickedDead) dead.insert(p.id);
    }
    options.forcedGrants = off;
    options.forcedTickedDead = dead;
    options.forcedRelaunched = relaunched;
    auto view = makeView(step, !light, options);
    const auto appearance = light ? platform::Appearance::aqua() : platform::Appearance::darkAqua();
    static std::shared_ptr<platform::ui::Window> window = platform::ui::Window::make(
        {0, 0, stepperWidth, height},
        platform::ui::style::titled | platform::ui::style::closable | platform::ui::style::fullSizeContentView);
    window->setTitle("Orvelline Permissions");
    // The page runs up under a bar that draws nothing: no band, no title.
    platform::ui::setTitlebarAppearsTransparent(*window, true);
    platform::ui::setTitleVisibility(*window, platform::ui::TitleVisibility::hidden);
    platform::ui::setMovableByWindowBackground(*window, true);
    window->setAppearance(appearance);
    window->setReleasedWhenClosed(false);
    window->setContentView(view);
    window->setContentSize({stepperWidth, height});
    window->center();
    view->appear();
    window->makeKeyAndOrderFront();
    app.activate(true);
    platform::MainLoop::run();
    return 0;
}

} // namespace orv::QVPermissionWizard
