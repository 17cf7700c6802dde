#include "Orvelline/wizard/Windowshot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/wizard/DragHelper.hpp"
#include "Orvelline/wizard/LegacyIdentityRepair.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/PermissionWizardView.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Window.hpp"

namespace orv::QVPermissionWizard {

namespace {

constexpr double kMinimumHeight = 560;
constexpr double kSettle = 0.35, kPanelSettle = 0.2;

bool isSwitchOnly(const QVPermission& p) {
    const std::string pane = p.openURL();
    return !p.requiresManualDrag && !QVDragCompanion::dragCapablePanes().count(pane) &&
           pane.find(switchOnlyPaneID) != std::string::npos;
}

// The first scroll view, depth first; scroll views are not entered.
platform::ui::ScrollView* firstScrollView(platform::ui::View& view) {
    for (const auto& child : view.subviews()) {
        if (auto* scroll = dynamic_cast<platform::ui::ScrollView*>(child.get())) return scroll;
        if (auto* inner = firstScrollView(*child)) return inner;
    }
    return nullptr;
}

std::optional<double> parsedNumber(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The output folder: a relative one is taken from the working folder;
// made 0700 with its parents; a link is refused.
std::optional<std::string> prepareFolder(const std::string& outDir) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(outDir, ec);
    if (ec) return std::nullopt;
    folder = folder.lexically_normal();
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (std::filesystem::is_symlink(text, ec)) return std::nullopt;
    if (!platform::fs::makeDirs(text, 0700) || !std::filesystem::is_directory(text, ec)) return std::nullopt;
    return text;
}

// Writes a PNG unless the path is a link; the error's description when not.
std::optional<std::string> writeFrame(const platform::Bitmap& bitmap, const std::string& path, bool folderOK) {
    std::error_code ec;
    if (!folderOK) return "the folder could not be made (or is a link)";
    if (std::filesystem::is_symlink(path, ec)) return "it is a link";
    auto written = bitmap.writePNG(path, true);
    if (!written) return written.error;
    return std::nullopt;
}

std::string paneNameOf(const QVPermission& p) {
    if (p.settingsURL == QVPermissionProbes::Pane::accessibility)
        return p.routesToInputMonitoring() ? "Input Monitoring" : QVPermissionProbes::accessibilityPaneName();
    return p.title;
}

} // namespace

std::vector<WindowShot> windowShots(QVWizardStyle style, const QVWizardProduct& product,
                                    const std::vector<QVPermission>& permissions,
                                    const std::vector<QVChecklistStep>& steps) {
    std::vector<WindowShot> shots;
    const int n = int(permissions.size());
    if (style == QVWizardStyle::stepper) {
        shots.push_back({"summary", -1, {}, false, false, {}});
        for (int k = 0; k < n; ++k) {
            const auto& p = permissions[size_t(k)];
            shots.push_back({p.id, k, {}, false, false, {}});
            shots.push_back({p.id + "-waiting", k, {}, true, false, {}});
            shots.push_back({p.id + "-granted", k, {p.id}, false, false, {}});
            if (!product.legacyBundleIdentifiers.empty() && QVLegacyIdentityRepair::tccService(p.settingsURL))
                shots.push_back({p.id + "-legacy-cleared", k, {}, false, true, {}});
        }
        shots.push_back({"done", n, {}, false, false, {}});
        return shots;
    }
    if (permissions.empty()) return shots;
    const std::string first = permissions.front().id;
    std::set<std::string> earlier;
    std::string current = first;
    if (n >= 2) {
        earlier = {first};
        current = permissions[1].id;
    }
    std::set<std::string> all;
    for (const auto& p : permissions) all.insert(p.id);
    std::set<std::string> everything = all;
    for (const auto& s : steps) everything.insert(s.id);
    shots.push_back({"checklist-first", -1, {}, false, false, {}});
    shots.push_back({"checklist-in-settings", -1, earlier, false, false, current});
    if (n >= 2) shots.push_back({"checklist-next", -1, earlier, false, false, {}});
    shots.push_back({"checklist-done", -1, everything, false, false, {}});
    if (!steps.empty()) {
        const size_t at = std::min<size_t>(3, shots.size());
        shots.insert(shots.begin() + long(at), {"checklist-step-out", -1, all, false, false, steps.front().id});
    }
    for (int k = 0; k < n; ++k) {
        const auto& p = permissions[size_t(k)];
        if (!isSwitchOnly(p)) continue;
        std::set<std::string> granted = earlier;
        granted.erase(p.id);
        shots.push_back({"checklist-own-" + p.id, k, granted, true, false, {}});
    }
    return shots;
}

FitVerdict fitVerdict(double pageHeight, std::optional<double> scrollExcess, bool checklistPage,
                      const std::set<std::string>& cutRows) {
    FitVerdict v{checklistPage ? "fits (plain stack chosen)" : "fit NOT MEASURED (no scroll view on this screen)",
                 false};
    if (pageHeight < kMinimumHeight - 0.5) {
        v = {"CLIPPED by " + std::to_string(long(std::lround(kMinimumHeight - pageHeight))) +
                 "pt (window below the 560pt minimum)",
             true};
    } else if (scrollExcess) {
        if (*scrollExcess > 0.5) v = {"OVERFLOWS by " + std::to_string(long(std::lround(*scrollExcess))) + "pt", true};
        else v = {"fits", false};
    }
    if (checklistPage && !cutRows.empty()) {
        std::string ids;
        for (const auto& id : cutRows) ids += (ids.empty() ? "" : ", ") + id; // a set: sorted
        v.text = "ROW TEXT CUT OFF (" + ids + ")";
        v.folds = true;
    }
    return v;
}

int runWindowshotCLI(const std::string& outDir) {
    const QVWizardBrand* configured = brand();
    if (!configured || permissions.empty()) {
        std::fputs("windowshot: NOT MEASURED (configure() has not run)\n", stderr);
        return 2;
    }
    const auto folder = prepareFolder(outDir);
    const std::string base = folder.value_or(outDir);
    platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);

    const QVWizardStyle style = QVWizardStyle::current();
    const auto shots = windowShots(style, product, permissions, checklistSteps);
    const auto envHeight = parsedNumber(std::getenv("QV_WINDOWSHOT_HEIGHT"));
    if (const char* growth = std::getenv("QV_WINDOWSHOT_ROW_GROWTH"); growth && std::string(growth) == "0")
        QVChecklistFit::growRows = false;

    // Sizes: fixed for the checklist (or with the variable), else per shot.
    std::optional<double> fixedPage, fixedChecklist;
    if (style == QVWizardStyle::checklist) {
        int optional = 0;
        std::vector<std::string> benefits;
        for (const auto& p : permissions) {
            optional += p.isOptional ? 1 : 0;
            benefits.push_back(p.benefit);
        }
        for (const auto& s : checklistSteps) benefits.push_back(s.benefit);
        fixedPage = envHeight.value_or(contentHeight);
        fixedChecklist = QVPermissionWizardView::checklistHeight(
            int(permissions.size() + checklistSteps.size()),
            ChecklistScreen::subtitleText(product, int(permissions.size()), optional, !checklistSteps.empty()),
            benefits);
    } else if (envHeight) {
        fixedPage = fixedChecklist = *envHeight;
    }
    const int n = int(permissions.size());
    std::set<int> heights;
    std::vector<std::string> fold;
    int written = 0;

    for (const bool dark : {true, false}) {
        const std::string look = dark ? "dark" : "light";
        for (const auto& shot : shots) {
            double pageHeight, checklistHeight;
            if (fixedPage) {
                pageHeight = *fixedPage;
                checklistHeight = *fixedChecklist;
            } else {
                const double target = shot.step >= 0 && shot.step < n ? 860 : 640;
                const auto screen = platform::ui::Screen::main();
                const double visible = screen ? screen->visibleFrame().height() : target;
                pageHeight = checklistHeight = std::min(target, std::max(visible - 40, kMinimumHeight));
            }
            const bool listPage = shot.step < 0;
            const double width = listPage && style == QVWizardStyle::checklist ? QVPermissionWizardView::checklistWidth : stepperWidth;
            const double height = listPage ? checklistHeight : pageHeight;
            heights.insert(int(checklistHeight));

            QVChecklistFit::cutRows.clear();
            QVPermissionWizardView::Options options;
            options.initialStep = shot.step;
            QVPermissionWizardView::Readings grants;
            for (const auto& p : permissions) grants[p.id] = shot.granted.count(p.id) > 0;
            for (const auto& s : checklistSteps) grants[s.id] = shot.granted.count(s.id) > 0;
            options.forcedGrants = grants;
            options.forcedDidAsk = shot.asked;
            options.forcedTickedDead = std::set<std::string>{};
            options.forcedLegacyNotice = shot.legacyNotice;
            options.style = style;
            options.forcedInSettings = shot.inSettings;
            options.dark = dark;
            auto view = std::make_shared<QVPermissionWizardView>(*configured, product, permissions, [] {}, options);
            const auto appearance = dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua();
            view->setFrame({0, 0, width, height});
            auto window = platform::ui::Window::make({0, 0, width, height}, platform::ui::style::borderless);
            window->setAppearance(appearance);
            window->setReleasedWhenClosed(false);
            window->setContentView(view);
            view->appear();
            view->layoutSubtreeIfNeeded();
            platform::MainLoop::runFor(kSettle);
            view->layoutSubtreeIfNeeded();
            const auto bitmap = view->renderBitmap(platform::Bitmap::defaultScale, appearance);
            std::optional<double> excess;
            if (auto* scroll = firstScrollView(*view); scroll && scroll->documentView())
                excess = scroll->documentView()->frame().height() - scroll->clipRect().height();
            const bool checklistPage = listPage && style == QVWizardStyle::checklist;
            const FitVerdict verdict = fitVerdict(pageHeight, excess, checklistPage, QVChecklistFit::cutRows);
            window->close();
            if (!bitmap) continue;
            const std::string entry = shot.name + "-" + look;
            if (verdict.folds && std::find(fold.begin(), fold.end(), entry) == fold.end()) fold.push_back(entry);
            const std::string path = base + "/window-" + shot.name + "-" + look + ".png";
            if (auto error = writeFrame(*bitmap, path, folder.has_value())) {
                std::printf("NOT WRITTEN %s: %s\n", path.c_str(), error->c_str());
            } else {
                std::printf("wrote %s  %s\n", path.c_str(), verdict.text.c_str());
                ++written;
            }
        }
    }

    // The drag helper's card in its three modes.
    std::string paneTitle;
    for (const auto& p : permissions) {
        const std::string name = paneNameOf(p);
        if (name.size() > paneTitle.size()) paneTitle = name;
    }
    for (const bool dark : {true, false}) {
        const std::string look = dark ? "dark" : "light";
        const auto appearance = dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua();
        for (const std::string mode : {"add", "not-in-list", "granted"}) {
            const QVWizardBrand brandCopy = *configured;
            auto model = std::make_shared<QVDragHelperModel>(
                product.name, paneTitle,
                mode == "not-in-list" ? QVPermissionDragHelper::Mode::notInList : QVPermissionDragHelper::Mode::add,
                std::nullopt, QVPermissionDragHelper::Skin::standard,
                [brandCopy](bool d) { return QVResolvedBrand(brandCopy, d).accentText; });
            model->granted = mode == "granted";
            const double w = QVPermissionDragHelper::maxWidth, h = QVPermissionDragHelper::panelHeight;
            auto host = std::make_shared<platform::ui::View>(platform::Rect{0, 0, w, h + 40});
            auto card = std::make_shared<QVDragHelperCard>(model, [] {});
            card->setFrame({20, 20, w - 40, h});
            host->addSubview(card);
            auto window = platform::ui::Window::make({0, 0, w, h + 40}, platform::ui::style::borderless);
            window->setAppearance(appearance);
            window->setReleasedWhenClosed(false);
            window->setBackgroundColor(platform::Color::white(dark ? 0.25 : 0.86));
            window->setContentView(host);
            card->render();
            host->layoutSubtreeIfNeeded();
            platform::MainLoop::runFor(kPanelSettle);
            auto bitmap = host->renderBitmap(platform::Bitmap::defaultScale, appearance);
            window->close();
            if (!bitmap) continue;
            // The window's ground under the card, as the panel shows it.
            auto framed = platform::Bitmap::make({w, h + 40});
            if (framed) {
                platform::Context ctx(*framed);
                ctx.setFillColor(platform::Color::white(dark ? 0.25 : 0.86));
                ctx.fillRect({0, 0, w, h + 40});
                ctx.drawImage(platform::Image::fromBitmap(*bitmap), {0, 0, w, h + 40});
                bitmap = framed;
            }
            const std::string path = base + "/companion-" + mode + "-" + look + ".png";
            if (auto error = writeFrame(*bitmap, path, folder.has_value())) {
                std::printf("NOT WRITTEN %s: %s\n", path.c_str(), error->c_str());
            } else {
                std::printf("wrote %s\n", path.c_str());
                ++written;
            }
        }
    }

    const int expected = int(shots.size()) * 2 + 6;
    if (written == expected) {
        std::string list;
        for (int h : heights) list += (list.empty() ? "" : "/") + std::to_string(h);
        // "660x" is the report's fixed wording, whatever the style's width.
        std::printf("windowshot: %d frames at 660x%s (+6 drag-panel frames)\n", written, list.c_str());
    } else {
        std::printf("windowshot: NOT MEASURED, %d of %d frames\n", written, expected);
    }
    if (!fold.empty()) {
        std::string list;
        for (const auto& f : fold) list += (list.empty() ? "" : ", ") + f;
        std::printf("windowshot: content runs past the fold on %s\n", list.c_str());
    }
    std::fflush(stdout);
    return written == expected && fold.empty() ? 0 : 1;
}

} // namespace orv::QVPermissionWizard
