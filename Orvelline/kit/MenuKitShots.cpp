#include "Orvelline/kit/MenuKitShots.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "Orvelline/kit/MenuKitDialogs.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "QVMenuKit/Preview.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/ui/DisplayOptions.hpp"

namespace orv::MenuKitBridge {

using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::Size;
using platform::ui::View;

// ---- Self test

SelfTestReport selftest() {
    const char* env = std::getenv("MENU_KIT_SABOTAGE");
    const bool sabotage = env && std::string(env) == "1";
    const auto& named = themes();
    if (named.empty()) return {"selftest-menu-kit: NOT MEASURED (no themes)", 2};
    struct Pairing {
        const char* label;
        RGBA fg, bg;
        double minimum;
    };
    std::vector<std::string> fails;
    for (const auto& [name, palette] : named) {
        QVMenuTheme t = theme(palette, name == "dark");
        if (sabotage) t.muted = palette.panel;
        const RGBA P = rgb(t.panel);
        const Pairing pairs[] = {
            {"text on panel", rgb(t.ink), P, 4.5},
            {"muted text on panel", rgb(t.muted), P, 4.5},
            {"chosen row text", rgb(t.accentInk), over(rgb(t.accentSoft), P), 4.5},
            {"text on accent button", rgb(t.onAccent), rgb(t.accent), 4.5},
            {"text on red button", rgb(t.onDanger), rgb(t.danger), 4.5},
            {"red menu text on panel", rgb(t.dangerInk), P, 4.5},
            {"focus ring on panel", rgb(t.accent), P, 3.0},
        };
        for (const Pairing& p : pairs) {
            const double ratio = contrast(p.fg, p.bg);
            if (ratio >= p.minimum) continue;
            char line[256];
            std::snprintf(line, sizeof line, "FAIL %s: %s %.2f:1 < %s", name.c_str(), p.label, ratio,
                          p.minimum == 3.0 ? "3.0" : "4.5");
            fails.push_back(line);
        }
    }
    const double control = contrast({0.6, 0.6, 0.6, 1}, {1, 1, 1, 1});
    char head[256];
    std::snprintf(head, sizeof head, "selftest-menu-kit: %zu themes, %zu pairings, %zu under the bar; control %.2f:1 correctly fails",
                  named.size(), named.size() * 7, fails.size(), control);
    std::string text = head;
    for (auto& f : fails) text += "\n" + f;
    return {text, fails.empty() ? 0 : 1};
}

// ---- Shots

const std::vector<std::pair<std::string, QVDialogContent>>& shotDialogs() {
    static const std::vector<std::pair<std::string, QVDialogContent>> d{
        {"separator-text", separatorText()},
        {"put-order-back", putOrderBack()},
        {"copy-arrangement", copyArrangement({"Desk monitor", "Laptop only"})},
        {"new-layout", newLayout("Studio MacBook Pro")},
        {"rename-layout", renameLayout("Desk")},
        {"delete-layout", deleteLayout("Desk")},
        {"layout-not-saved",
         QVDialogContent("That layout was not saved",
                         "Use a name no other layout has, sign in to your Zentrova account, and arrange a few icons "
                         "first.",
                         "OK", std::nullopt)},
        {"imported",
         QVDialogContent("Imported 24 icons",
                         "Orvelline now knows the arrangement you keep in your other menu-bar manager. Because it hides by "
                          "position "
                         "rather than by moving other apps' icons, this is a target rather than a rearrangement: "
                         "Command-drag the 9 hidden ones to the left of the divider once, and the divider keeps them "
                         "there.",
                         "OK", std::nullopt)},
        {"update-available",
         QVDialogContent("A new version is available", "v0.1.3 (4) is ready. Install it now? The app will relaunch.",
                         "Install and Relaunch", std::string("Later"))},
    };
    return d;
}

namespace {

std::string shotName(const std::string& label) {
    std::string out;
    for (char c : QVText::lower(label)) out += c == ' ' ? '-' : c;
    return "field-" + out;
}

// The picker of a pop-up of these titles, fitted and with its longest title selected.
std::pair<std::string, std::shared_ptr<View>> popUpFixture(const std::string& label,
                                                           const std::vector<std::string>& titles, double minWidth) {
    auto pop = MKPopUp::make(label);
    pop->addItems(titles);
    int longest = 0;
    size_t best = 0;
    for (size_t i = 0; i < titles.size(); ++i) {
        const size_t n = platform::text::graphemeCount(titles[i]);
        if (n > best) {
            best = n;
            longest = int(i);
        }
    }
    pop->selectItem(longest);
    pop->fit(minWidth);
    auto field = std::make_shared<PopUpField>(pop->model);
    field->setFrameSize(pop->frame().size);
    return {shotName(label), field};
}

QVMenuSection section(std::vector<QVMenuAction> actions, std::optional<std::string> title = std::nullopt) {
    return QVMenuSection(std::move(actions), std::move(title));
}

} // namespace

std::vector<std::pair<std::string, std::shared_ptr<View>>> shotMenus() {
    std::vector<std::pair<std::string, std::shared_ptr<View>>> out;
    // Pop-ups whose titles come from parts not built yet are absent.
    out.push_back(popUpFixture("First day of the week", {"Weeks start Sunday", "Weeks start Monday"}, 220));
    out.push_back(popUpFixture("Weather source", {"Automatic", "National Weather Service"}, 320));
    {
        std::vector<std::string> t;
        for (const auto& s : SeparatorStyle::all()) t.push_back(s.name);
        out.push_back(popUpFixture("Divider style", t, 170));
    }
    {
        std::vector<std::string> t;
        for (const auto& s : SeparatorStyle::swatches()) t.push_back(s.name);
        out.push_back(popUpFixture("Divider color", t, 170));
    }
    {
        std::vector<std::string> t;
        for (const auto& s : ToggleStyle::all()) t.push_back(s.name);
        out.push_back(popUpFixture("Chevron style", t, 170));
    }
    {
        std::vector<std::string> t;
        for (const auto& s : MenuBarSpacing::all()) t.push_back(s.name);
        t.push_back("Custom");
        out.push_back(popUpFixture("Menu bar spacing", t, 170));
    }
    using A = QVMenuAction;
    out.push_back({"menu-chip-actions",
                   QVMenuKitPreview::actions(
                       {section({A("Move left", std::nullopt, "arrow.left", false, true), A("Move right", std::nullopt, "arrow.right")},
                                "Weather"),
                        section({A("Temperature only", std::nullopt, "checkmark"), A("Temperature and condition")}),
                        section({A("Switch Weather off")})},
                       "Weather", "Move right")});
    out.push_back({"menu-add-element",
                   QVMenuKitPreview::actions({section({A("Icon: the battery glyph"), A("Percent: the charge as a number"),
                                                       A("Time remaining: minutes until empty or full")})},
                                             "Add\u2026", std::nullopt)});
    {
        auto face = std::make_shared<PullLabel>("Add\u2026");
        face->setFrameSize({108, PullLabel::height});
        out.push_back({"menu-pull-down-closed", face});
    }
    out.push_back({"picker-weather-source",
                   QVMenuKitPreview::menu<int>("Weather source",
                                               {QVMenuOption<int>("Automatic", 0),
                                                QVMenuOption<int>("National Weather Service", 1)},
                                               0, std::nullopt, std::nullopt, 260, false)});
    // The date controls on a fixed day, so every render shows the same month.
    const platform::intl::Calendar cal("America/New_York", "en_US");
    const double today = cal.date(2024, 3, 20, 10).value_or(0);
    const double evening = cal.date(2024, 3, 14, 17, 30).value_or(0);
    out.push_back({"calendar-date", QVMenuKitPreview::calendar(QVDateComponents::date, evening, today, cal)});
    out.push_back({"calendar-date-time", QVMenuKitPreview::calendar(QVDateComponents::dateTime, evening, today, cal)});
    out.push_back({"sheet-calendar", QVMenuKitPreview::sheetCalendar(evening, today, cal)});
    return out;
}

namespace {

// The shot's view 40 pt in from every side, on the palette background.
std::optional<std::string> renderShot(const std::shared_ptr<View>& view, ColorScheme scheme, std::string& why) {
    QVEnvironment env;
    env.qvMenuStyle = style();
    env.colorScheme = scheme;
    env.colorSchemeContrast = ColorSchemeContrast::Standard;
    auto root = std::make_shared<QVEnvironmentHost>(std::move(env));
    root->setFlipped(true);
    root->addSubview(view);
    // A fixture sized on purpose keeps its size; the rest take their fitting size.
    Size s = view->frame().size;
    if (s.width <= 0 || s.height <= 0) s = view->fittingSize();
    if (auto* card = dynamic_cast<QVDialogCard*>(view.get())) s.height = card->heightFor(s.width);
    s = {std::ceil(s.width), std::ceil(s.height)};
    root->setFrame(Rect(0, 0, s.width + 80, s.height + 80));
    root->layer().backgroundColor = (scheme == ColorScheme::Dark ? darkPalette() : lightPalette()).bg;
    view->setFrame(Rect(40, 40, s.width, s.height));
    root->layoutSubtreeIfNeeded();
    view->layoutSubtreeIfNeeded();
    auto bitmap = root->renderBitmap(2, platform::ui::appearanceFor(scheme));
    if (!bitmap) {
        why = "could not render";
        return std::nullopt;
    }
    auto png = bitmap->pngData();
    if (!png) {
        why = "could not encode PNG";
        return std::nullopt;
    }
    view->removeFromSuperview();
    return png;
}

} // namespace

ShotOutcome writeShots(const std::string& folder) {
    ShotOutcome out;
    std::string folderProblem;
    struct stat st {};
    if (folder.empty() || folder[0] != '/')
        folderProblem = "the folder must be an absolute path";
    else if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        folderProblem = "the folder is a symbolic link; it is not followed";
    else if (!platform::fs::isDirectory(folder) && !platform::fs::makeDirs(folder))
        folderProblem = "the folder could not be created";
    std::vector<std::pair<std::string, std::function<std::shared_ptr<View>(ColorScheme)>>> shots;
    for (const auto& [name, content] : shotDialogs()) {
        const QVDialogContent c = content;
        shots.push_back({name, [c](ColorScheme) {
                             auto card = std::make_shared<QVDialogCard>(c, [](QVDialogResult) {});
                             card->setFrameSize({520, 0}); // the height is measured under the style
                             return std::static_pointer_cast<View>(card);
                         }});
    }
    // Menu fixtures are built once per appearance so each render starts fresh.
    const auto light = shotMenus(), dark = shotMenus();
    for (size_t i = 0; i < light.size(); ++i)
        shots.push_back({light[i].first, [&light, &dark, i](ColorScheme scheme) {
                             return (scheme == ColorScheme::Dark ? dark : light)[i].second;
                         }});
    for (const auto& [name, make] : shots)
        for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
            const std::string shot = name + "-" + (scheme == ColorScheme::Dark ? "dark" : "light");
            if (!folderProblem.empty()) {
                out.failures.push_back(shot + ": not written (" + folderProblem + ")");
                continue;
            }
            std::string why;
            auto png = renderShot(make(scheme), scheme, why);
            if (!png) {
                out.failures.push_back(shot + ": not written (" + why + ")");
                continue;
            }
            const std::string path = folder + (folder.back() == '/' ? "" : "/") + shot + ".png";
            auto w = platform::fs::writeSafe(path, *png, true);
            if (!w) {
                out.failures.push_back(shot + ": not written (" + w.error + ")");
                continue;
            }
            out.written.push_back(path);
        }
    return out;
}

int runShots(const std::string& folder) {
    // Paths are printed as each file lands, failures as they happen.
    const ShotOutcome o = writeShots(folder);
    for (const auto& p : o.written) std::printf("%s\n", p.c_str());
    std::fflush(stdout);
    for (const auto& f : o.failures) std::fprintf(stderr, "FAIL %s\n", f.c_str());
    return o.written.empty() || !o.failures.empty() ? 1 : 0;
}

} // namespace orv::MenuKitBridge
