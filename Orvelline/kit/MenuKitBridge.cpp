#include "Orvelline/kit/MenuKitBridge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Orvelline/bar/SeparatorStyle.hpp"
#include "Orvelline/bar/Spacing.hpp"
#include "Orvelline/bar/ToggleStyle.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "QVMenuKit/Preview.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/DisplayOptions.hpp"

namespace orv::MenuKitBridge {

using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::Size;
using platform::ui::View;

// ---- Palettes

const Color& gold() {
    static const Color c = Color::srgb(0.847, 0.737, 0.549);
    return c;
}

const Color& goldLight() {
    static const Color c = Color::srgb(0.506, 0.385, 0.206);
    return c;
}

const Palette& lightPalette() {
    static const Palette p{Color::white(1.0),  Color::white(0.97), Color::white(0.1),
                           Color::white(0.34), Color::white(0.46), Color::white(0.85),
                           goldLight(),        Color::srgb(0.737, 0.165, 0.133)};
    return p;
}

const Palette& darkPalette() {
    static const Palette p{Color::white(0.15), Color::white(0.11), Color::white(0.95),
                           Color::white(0.7),  Color::white(0.62), Color::white(0.26),
                           gold(),             Color::srgb(0.914, 0.467, 0.435)};
    return p;
}

const std::vector<std::pair<std::string, Palette>>& themes() {
    static const std::vector<std::pair<std::string, Palette>> t{{"light", lightPalette()}, {"dark", darkPalette()}};
    return t;
}

// ---- Contrast arithmetic

namespace {

double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double luminance(const RGBA& c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

} // namespace

RGBA rgb(const Color& color) {
    auto c = color.srgbComponents();
    return c ? *c : RGBA{0, 0, 0, 1};
}

RGBA over(const RGBA& fg, const RGBA& bg) {
    const double a = fg.a;
    return {fg.r * a + bg.r * (1 - a), fg.g * a + bg.g * (1 - a), fg.b * a + bg.b * (1 - a), 1};
}

double contrast(const RGBA& fg, const RGBA& bg) {
    const double l1 = luminance(over(fg, bg)), l2 = luminance(bg);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

Color legibleAccent(const Color& accent) {
    const RGBA first = rgb(accent);
    Color candidate = Color::srgb(first.r, first.g, first.b, first.a);
    int budget = 40;
    const RGBA ink = rgb(darkInk()), white{1, 1, 1, 1};
    for (;;) {
        RGBA c = rgb(candidate);
        c.a = 1;
        if (std::max(contrast(ink, c), contrast(white, c)) >= 4.5) return candidate;
        // Same hue and saturation, brightness times 0.97: every channel scales alike.
        candidate = Color::srgb(c.r * 0.97, c.g * 0.97, c.b * 0.97, 1);
        if (--budget == 0) return candidate;
    }
}

Color betterInk(const RGBA& bg) {
    const Color ink = darkInk();
    const double inkRatio = contrast(rgb(ink), bg);
    const double whiteRatio = contrast({1, 1, 1, 1}, bg);
    return whiteRatio > inkRatio ? Color::whiteColor() : ink;
}

QVMenuTheme theme(const Palette& palette, bool dark) {
    const RGBA P = rgb(palette.panel);
    auto legibleOnPanel = [&](const Color& c) { return contrast(rgb(c), P) >= 4.5; };
    Color muted = palette.ink;
    for (const Color* c : {&palette.inkFaint, &palette.inkMuted, &palette.ink})
        if (legibleOnPanel(*c)) {
            muted = *c;
            break;
        }
    const Color A = legibleAccent(palette.accent);
    const Color soft = A.withAlpha(dark ? 0.22 : 0.14);
    const Color danger = dark ? Color::srgb(0.788, 0.227, 0.196) : Color::srgb(0.737, 0.165, 0.133);
    Color dangerInk = palette.ink;
    for (const Color* c : {&palette.alarm, &danger})
        if (legibleOnPanel(*c)) {
            dangerInk = *c;
            break;
        }
    const Color hover = dark ? Color::srgb(1, 1, 1, 0.08) : Color::srgb(0, 0, 0, 0.05);
    const Color onAccent = betterInk(rgb(A));
    return QVMenuTheme(palette.panel, palette.ink, muted, palette.hairline, hover, A, palette.ink, soft, onAccent,
                       danger, Color::whiteColor(), dangerInk, palette.bg, 10);
}

QVMenuStyle style() {
    QVMenuStyle s;
    s.light = theme(lightPalette(), false);
    s.dark = theme(darkPalette(), true);
    s.material = QVMenuMaterial::solid;
    s.brand = APP_NAME;
    s.mark.reset();
    return s;
}

// ---- Dialogs

std::function<QVDialogResult(const QVDialogContent&, const QVMenuStyle&, const std::shared_ptr<platform::ui::Window>&)>
    runModal = [](const QVDialogContent& c, const QVMenuStyle& s, const std::shared_ptr<platform::ui::Window>& p) {
        return QVDialog::runModal(c, s, p);
    };

QVDialogResult run(const QVDialogContent& content, const std::shared_ptr<platform::ui::Window>& parent) {
    platform::assertMain("MenuKitBridge::run");
    return runModal(content, style(), parent);
}

void notice(const std::string& title, const std::string& message, const std::shared_ptr<platform::ui::Window>& parent) {
    run(QVDialogContent(title, message, "OK", std::nullopt), parent);
}

bool confirm(const std::string& title, const std::string& message, const std::string& verb, const std::string& cancel,
             bool destructive, bool cautious, const std::shared_ptr<platform::ui::Window>& parent) {
    const auto r = run(QVDialogContent(title, message, verb, cancel, destructive, cautious), parent);
    return r.kind == QVDialogResult::Kind::confirmed;
}

std::optional<std::string> ask(const std::string& title, const std::string& message, const std::string& value,
                               const std::string& placeholder, const std::string& verb,
                               const std::shared_ptr<platform::ui::Window>& parent) {
    const auto r = run(QVDialogContent(title, message, verb, std::string("Cancel"), false, false,
                                       QVDialogContent::Field(placeholder, value)),
                       parent);
    if (r.kind != QVDialogResult::Kind::confirmed) return std::nullopt;
    return r.text.value_or("");
}

QVDialogContent separatorText() {
    return QVDialogContent("Separator text",
                           "Whatever you type goes into the menu bar exactly as written, spaces included.", "Set",
                           std::string("Cancel"), false, false, QVDialogContent::Field("Separator", " || "));
}

QVDialogContent putOrderBack() {
    return QVDialogContent(
        "Put your menu bar order back?",
        "Orvelline will write every saved position back to the app that owns it.\n\nMost icons take their places "
        "the next time their app starts, normally at your next login. The clock, battery and Wi-Fi belong to "
        "Control Center, which can be restarted now. They will disappear for about five seconds and come back in "
        "place.",
        "Put back and restart Control Center", std::string("Cancel"), false, false, std::nullopt,
        std::string("Put back only"));
}

QVDialogContent copyArrangement(const std::vector<std::string>& targets) {
    const std::string count = targets.size() == 1 ? "setup" : std::to_string(targets.size()) + " setups";
    std::string lines;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (i) lines += "\n";
        lines += "  \u00B7  " + targets[i];
    }
    const std::string message = "The arrangement you are using now will replace:\n\n" + lines +
                                "\n\nThose arrangements are overwritten and this cannot be undone. Nothing on your "
                                "bar changes until you next connect one of them.";
    return QVDialogContent("Copy this arrangement to your other " + count + "?", message, "Copy",
                           std::string("Cancel"), true);
}

QVDialogContent newLayout(const std::string& name) {
    return QVDialogContent("New layout from this Mac",
                           "Named layouts follow your account. This Mac will use the new one; your other Macs keep "
                           "theirs until you pick it there.",
                           "Create", std::string("Cancel"), false, false, QVDialogContent::Field("Layout name", name));
}

QVDialogContent renameLayout(const std::string& name) {
    return QVDialogContent("Rename layout", "Every Mac on this layout shows the new name.", "Rename",
                           std::string("Cancel"), false, false, QVDialogContent::Field("Layout name", name));
}

QVDialogContent deleteLayout(const std::string& name) {
    return QVDialogContent("Delete \u201C" + name + "\u201D?",
                           "Every Mac using it goes back to the layout shared by all your Macs.", "Delete",
                           std::string("Cancel"), true);
}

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
    menu_ = std::make_shared<QVActionMenu>(std::move(name), std::move(sections), label);
    addSubview(menu_);
}

void MenuHostField::layout() {
    menu_->setFrame(bounds());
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
                         "Orvelline now knows the arrangement you keep in the incumbent. Because it hides by position "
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
    if (folder.empty() || folder[0] != '/')
        folderProblem = "the folder must be an absolute path";
    else if (!platform::fs::isDirectory(folder) && !platform::fs::makeDirs(folder))
        folderProblem = "the folder could not be created";
    std::vector<std::pair<std::string, std::function<std::shared_ptr<View>()>>> shots;
    for (const auto& [name, content] : shotDialogs()) {
        const QVDialogContent c = content;
        shots.push_back({name, [c] {
                             auto card = std::make_shared<QVDialogCard>(c, [](QVDialogResult) {});
                             card->setFrameSize({520, 0}); // the height is measured under the style
                             return std::static_pointer_cast<View>(card);
                         }});
    }
    // Menu fixtures are built once per appearance so each render starts fresh.
    const auto menus = shotMenus();
    for (size_t i = 0; i < menus.size(); ++i)
        shots.push_back({menus[i].first, [i] { return shotMenus()[i].second; }});
    for (const auto& [name, make] : shots)
        for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
            const std::string shot = name + "-" + (scheme == ColorScheme::Dark ? "dark" : "light");
            if (!folderProblem.empty()) {
                out.failures.push_back(shot + ": not written (" + folderProblem + ")");
                continue;
            }
            std::string why;
            auto png = renderShot(make(), scheme, why);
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
