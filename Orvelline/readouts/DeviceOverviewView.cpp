#include "Orvelline/readouts/DeviceOverviewView.hpp"

#include <cmath>
#include <cstdio>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/readouts/MacModel.hpp"
#include "Orvelline/readouts/MacNameLook.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ColorPanel.hpp"
#include "platform/ui/PopUpButton.hpp"
#include "platform/ui/SegmentedControl.hpp"
#include "platform/ui/VisualEffectView.hpp"
#include "platform/ui/Window.hpp"

namespace orv {
namespace {

using platform::Color;
using platform::FontWeight;
using platform::Rect;
using platform::ui::TextField;
using platform::ui::View;
using ViewPtr = std::shared_ptr<View>;

constexpr double pad = Panel::pad;
constexpr double controlX = pad + DeviceOverviewView::labelCol;

ViewPtr band(double w, double h) { return std::make_shared<View>(Rect{0, 0, w, h}); }

std::shared_ptr<TextField> placedLabel(const std::string& text, const platform::Font& font, const Color& color,
                                       const Rect& frame,
                                       platform::LineBreakMode mode = platform::LineBreakMode::TruncateTail) {
    auto l = Panel::label(text, font, color, mode);
    l->setFrame(frame);
    return l;
}

std::shared_ptr<TextField> rowLabel(const std::string& text, const Rect& frame) {
    return placedLabel(text, Theme::ui(13), Color::label(), frame);
}

std::string trimmedSpacesAndTabs(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void store(const char* key, const std::string& raw) {
    (void)platform::Defaults::standard().set(key, platform::Value(raw));
}

} // namespace

// ---- Swatch --------------------------------------------------------------------------

SwatchButton::SwatchButton(Kind k, Rect frame) : Button(frame), kind(std::move(k)) {
    setBordered(false);
    setTitle("");
    setButtonType(platform::ui::ButtonType::MomentaryPushIn);
    switch (kind.tag) {
    case Kind::Tag::color: setAccessibilityLabel("Color " + MacNameLook::hexString(*kind.color)); break;
    case Kind::Tag::custom:
        setAccessibilityLabel("Custom color");
        setToolTip("Any color, with the full color picker");
        break;
    case Kind::Tag::automatic:
        setAccessibilityLabel("Automatic color");
        setToolTip("Automatic: a color picked from this Mac's name");
        break;
    }
}

void SwatchButton::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    const Rect circle{(b.width() - diameter) / 2, (b.height() - diameter) / 2, diameter, diameter};
    const platform::Point centre{circle.midX(), circle.midY()};
    if (selected) {
        ctx.setStrokeColor(Color::label());
        ctx.setLineWidth(2);
        ctx.stroke(platform::Path::ellipse(circle.insetBy(-3.5, -3.5)));
    }
    switch (kind.tag) {
    case Kind::Tag::automatic: {
        ctx.setFillColor(autoColor.value_or(Color::srgb(0.56, 0.56, 0.58)));
        ctx.fill(platform::Path::ellipse(circle));
        platform::TextAttributes a;
        a.font = platform::Font::system(11, FontWeight::Bold);
        a.color = Color::whiteColor();
        platform::TextLayout letter(platform::AttributedString("A", a));
        const platform::Size s = letter.size();
        letter.draw(ctx, {centre.x - s.width / 2, centre.y + s.height / 2});
        break;
    }
    case Kind::Tag::custom:
        if (custom) {
            ctx.setFillColor(*custom);
            ctx.fill(platform::Path::ellipse(circle));
        } else {
            // A colour wheel of 36 wedges, each overlapping the next by half a degree.
            for (int i = 0; i < 36; ++i) {
                const double from = 10.0 * i * M_PI / 180, to = (10.0 * (i + 1) + 0.5) * M_PI / 180;
                platform::Path wedge;
                wedge.moveTo(centre);
                constexpr int steps = 4;
                for (int s = 0; s <= steps; ++s) {
                    const double a = from + (to - from) * s / steps;
                    wedge.lineTo({centre.x + 12 * std::cos(a), centre.y + 12 * std::sin(a)});
                }
                wedge.close();
                const double h = i / 36.0 * 6, sat = 0.75, v = 0.95;
                const int sector = int(h) % 6;
                const double f = h - std::floor(h), p = v * (1 - sat), q = v * (1 - sat * f), t = v * (1 - sat * (1 - f));
                const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
                ctx.setFillColor(Color::srgb(rgb[sector][0], rgb[sector][1], rgb[sector][2]));
                ctx.fill(wedge);
            }
        }
        ctx.setStrokeColor(Color::label().withAlpha(0.25));
        ctx.setLineWidth(0.5);
        ctx.stroke(platform::Path::ellipse(circle));
        break;
    case Kind::Tag::color: {
        const bool dark = effectiveAppearance().isDark();
        ctx.setFillColor(MacNameLook::solved(*kind.color, dark));
        ctx.fill(platform::Path::ellipse(circle));
        break;
    }
    }
}

// ---- Colour panel target ---------------------------------------------------------------

MacNameColorPicker& MacNameColorPicker::shared() {
    static MacNameColorPicker* picker = new MacNameColorPicker(); // the panel's target for the process
    return *picker;
}

void MacNameColorPicker::open(const Color& start) {
    auto& panel = platform::ui::ColorPanel::shared();
    panel.showsAlpha = false;
    panel.isContinuous = true;
    panel.action = [this](platform::ui::ColorPanel& p) { changed(p); };
    panel.setColor(start);
    panel.setTitle("Mac name color");
    platform::ui::Application::shared().activate(true);
    panel.makeKeyAndOrderFront();
}

void MacNameColorPicker::changed(platform::ui::ColorPanel& panel) {
    MacNameLook::setHex(panel.color());
    if (SettingsBridge::syncBattery) SettingsBridge::syncBattery();
}

// ---- The pane --------------------------------------------------------------------------

namespace {
std::string defaultComputerName() { return BatteryItem::computerName().value_or("This Mac"); }

// The hero's name shrinks from 19 pt down to 14 pt before it is shortened.
platform::Font heroNameFont(const std::string& name, double w) {
    for (double size = 19; size > 14; size -= 1) {
        const platform::Font f = Theme::ui(size, FontWeight::Semibold);
        if (platform::text::width(name, f) + 2 * TextField::textInset <= w) return f;
    }
    return Theme::ui(14, FontWeight::Semibold);
}
} // namespace

DeviceOverviewView::DeviceOverviewView(double width, std::optional<DeviceFacts> f, bool hero,
                                       std::optional<std::string> name)
    : View(Rect{0, 0, width, 10}), computerName(name ? *name : defaultComputerName()),
      facts(f ? *f : DeviceFacts::read()), showsHero(hero) {
    build(width);
}

ViewPtr DeviceOverviewView::heroRow(double w) {
    const auto pill = facts.ombrelText();
    const double h = pill ? 100 : 78, b = h - 78;
    auto row = band(w, h);
    row->setIdentifier("hero");
    heroTile_ = std::make_shared<View>(Rect{pad, b + 13, 52, 52});
    heroTile_->layer().cornerRadius = 13;
    row->addSubview(heroTile_);
    const std::string symbol = MacModel::symbol();
    heroGlyph_ = std::make_shared<platform::ui::ImageView>(heroTile_->frame().insetBy(11, 12));
    platform::symbols::Configuration config;
    config.pointSize = 26;
    heroGlyph_->setImage(platform::symbols::symbol(symbol, config, facts.model));
    heroGlyph_->setImageScaling(platform::ui::ImageScaling::ProportionallyUpOrDown);
    heroGlyph_->setIdentifier("heroGlyph");
    row->addSubview(heroGlyph_);
    const double x0 = heroTile_->frame().maxX() + 12, textW = w - x0 - pad;
    const std::string shownName = MacNameLook::displayName(computerName);
    heroName_ = placedLabel(shownName, heroNameFont(shownName, textW), Color::label(), {x0, b + 41, textW, 24},
                            platform::LineBreakMode::TruncateMiddle);
    heroName_->setIdentifier("deviceName");
    row->addSubview(heroName_);
    row->addSubview(placedLabel(facts.model, Theme::ui(12.5, FontWeight::Medium), Color::label(), {x0, b + 23, textW, 16}));
    row->addSubview(placedLabel(BatteryPanelView::noBatteryCaption(symbol), Theme::ui(11.5), MacNameLook::quiet(),
                                {x0, b + 7, textW, 15}));
    if (pill) {
        const platform::Font font = Theme::ui(11.5, FontWeight::Semibold);
        const double textWidth = std::ceil(platform::text::width(*pill, font));
        auto capsule = std::make_shared<View>(Rect{pad, 2, textWidth + 26, 20});
        capsule->layer().cornerRadius = 10;
        capsule->layer().backgroundColor = Color::systemGreen().withAlpha(0.16);
        capsule->setAccessibilityLabel(*pill);
        capsule->setIdentifier("ombrelPill");
        auto dot = std::make_shared<View>(Rect{9, 7, 6, 6});
        dot->layer().cornerRadius = 3;
        dot->layer().backgroundColor = Color::systemGreen();
        capsule->addSubview(dot);
        auto text = Panel::label(*pill, font, Color::label());
        text->setFrameOrigin({19, (20 - text->frame().size.height) / 2});
        capsule->addSubview(text);
        row->addSubview(capsule);
    }
    return row;
}

ViewPtr DeviceOverviewView::previewRow(double w) {
    auto row = band(w, 52);
    const double boxW = w - 2 * pad;
    auto box = std::make_shared<View>(Rect{pad, 4, boxW, 44});
    box->layer().cornerRadius = 10;
    box->layer().masksToBounds = true;
    box->layer().borderWidth = 1;
    box->layer().borderColor = Color::separator();
    box->setAccessibilityLabel("Preview of the name on a light and a dark menu bar");
    for (int i = 0; i < 2; ++i) {
        const bool dark = i == 1;
        auto half = std::make_shared<View>(Rect{i * boxW / 2, 0, boxW / 2, 44});
        half->layer().backgroundColor = Color::white(dark ? 0.16 : 0.88);
        half->setAppearance(dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
        half->addSubview(placedLabel(dark ? "DARK" : "LIGHT", Theme::ui(8.5, FontWeight::Semibold),
                                     dark ? MacNameLook::quietDark() : MacNameLook::quietLight(), {8, 30, 40, 11}));
        auto image = std::make_shared<platform::ui::ImageView>(Rect{0, 2, boxW / 2, 34});
        image->setImageScaling(platform::ui::ImageScaling::None);
        image->setIdentifier(dark ? "previewDark" : "previewLight");
        half->addSubview(image);
        (dark ? previewDark_ : previewLight_) = image;
        box->addSubview(half);
    }
    row->addSubview(box);
    return row;
}

ViewPtr DeviceOverviewView::nameRow(double w) {
    auto row = band(w, 36);
    row->addSubview(rowLabel("Name", {pad, 9, 84, 18}));
    nameField_ = std::make_shared<TextField>(Rect{controlX, 5, w - 2 * pad - labelCol, 26});
    nameField_->setFont(Theme::ui(13));
    nameField_->setBezeled(true);
    nameField_->setEditable(true);
    nameField_->setPlaceholder(computerName);
    nameField_->setText(MacNameLook::displayName(computerName));
    nameField_->setAccessibilityLabel("Name shown in the menu bar; leave empty for this Mac's name");
    nameField_->setIdentifier("nameField");
    nameField_->onTextChange = [this](TextField& field) { controlTextDidChange(field); };
    nameField_->action = [this](platform::ui::Control&) { nameCommitted(); };
    row->addSubview(nameField_);
    return row;
}

ViewPtr DeviceOverviewView::colorRow(double w) {
    std::vector<SwatchButton::Kind> kinds = {SwatchButton::Kind::automatic()};
    for (const Color& c : MacNameLook::palette()) kinds.push_back(SwatchButton::Kind::of(c));
    kinds.push_back(SwatchButton::Kind::custom());
    const double h = std::ceil(kinds.size() / 4.0) * 38;
    auto row = band(w, h);
    row->addSubview(rowLabel("Color", {pad, h - 38 + 10, 84, 18}));
    const double step = (w - pad - controlX - 24) / 3;
    swatchViews_.clear();
    for (size_t i = 0; i < kinds.size(); ++i) {
        auto swatch = std::make_shared<SwatchButton>(
            kinds[i], Rect{controlX + step * double(i % 4) - 7, h - double(i / 4 + 1) * 38, 38, 38});
        if (swatch->kind.tag == SwatchButton::Kind::Tag::automatic) {
            swatch->setToolTip("Automatic: a color picked from the name");
            swatch->autoColor = MacNameLook::autoTint(computerName);
        } else if (swatch->kind.tag == SwatchButton::Kind::Tag::custom) {
            swatch->setToolTip("Custom color\u2026");
        } else {
            swatch->setToolTip("");
        }
        swatch->setIdentifier("swatch-" + std::to_string(i));
        SwatchButton* raw = swatch.get();
        swatch->action = [this, raw](platform::ui::Control&) { swatchPicked(*raw); };
        swatchViews_.push_back(swatch);
        row->addSubview(swatch);
    }
    markSelected();
    return row;
}

ViewPtr DeviceOverviewView::choices(double w) {
    auto row = band(w, 70);
    const double controlW = w - 2 * pad - labelCol;
    row->addSubview(rowLabel("Layout", {pad, 43, 84, 18}));
    std::vector<std::string> styles;
    int selected = 0;
    for (size_t i = 0; i < std::size(MacNameLook::allStyles); ++i) {
        styles.push_back(MacNameLook::title(MacNameLook::allStyles[i]));
        if (MacNameLook::allStyles[i] == MacNameLook::style()) selected = int(i);
    }
    layout_ = std::make_shared<platform::ui::SegmentedControl>(Rect{controlX, 38, controlW, 26}, styles);
    layout_->setFont(Theme::ui(13));
    layout_->setSelectedSegment(selected);
    layout_->setIdentifier("layout");
    layout_->action = [this](platform::ui::Control&) { stylePicked(); };
    row->addSubview(layout_);
    row->addSubview(rowLabel("Show name", {pad, 9, 84, 18}));
    when_ = std::make_shared<platform::ui::PopUpButton>(Rect{controlX, 4, controlW, 26}, false);
    for (auto w : MacNameLook::allWhens) when_->addItem(MacNameLook::title(w));
    (void)when_->selectItemWithTitle(MacNameLook::title(MacNameLook::when()));
    when_->setToolTip("Through Ombrel: on the bar while someone is connected to this Mac with Ombrel Desktop");
    when_->setIdentifier("showName");
    when_->action = [this](platform::ui::Control&) { whenPicked(); };
    row->addSubview(when_);
    return row;
}

ViewPtr DeviceOverviewView::meterRow(const DeviceFacts::Meter& m, double w) {
    auto row = band(w, 36);
    auto label = Panel::label(m.label, Theme::ui(12.5), MacNameLook::quiet());
    const double labelW = std::ceil(label->fittingSize().width) + 8;
    label->setFrame({pad, 16, labelW, 17});
    row->addSubview(label);
    const long percent = std::lround(m.fraction * 100);
    const std::string value =
        m.text + " \u00b7 " + std::to_string(percent) + (m.label == "Storage" ? "% used" : "%");
    auto detail = placedLabel(value, platform::Font::monospacedDigit(12.5, FontWeight::Medium), Color::label(),
                              {pad + labelW, 16, w - 2 * pad - labelW, 17});
    detail->setAlignment(platform::TextAlignment::Right);
    detail->setIdentifier("meter-" + m.label);
    row->addSubview(detail);
    const double trackW = w - 2 * pad;
    auto track = std::make_shared<View>(Rect{pad, 7, trackW, 5});
    track->layer().cornerRadius = 2.5;
    track->layer().backgroundColor = Color::quaternaryLabel();
    const double f = std::clamp(m.fraction, 0.0, 1.0);
    auto fill = std::make_shared<View>(Rect{0, 0, std::max(f * trackW, 5.0), 5});
    fill->layer().cornerRadius = 2.5;
    fill->layer().backgroundColor = f > 0.9   ? Color::systemRed()
                                    : f > 0.8 ? Color::systemOrange()
                                              : MacNameLook::tint(computerName);
    track->addSubview(fill);
    row->addSubview(track);
    meterFills_.emplace_back(fill, f);
    return row;
}

ViewPtr DeviceOverviewView::factRow(const std::string& label, const std::string& value, double w) {
    auto row = band(w, 24);
    row->addSubview(placedLabel(label, Theme::ui(12.5), MacNameLook::quiet(), {pad, 3, 96, 17}));
    auto v = placedLabel(value, platform::Font::monospacedDigit(12.5, FontWeight::Medium), Color::label(),
                         {pad + 100, 3, w - 2 * pad - 100, 17}, platform::LineBreakMode::TruncateMiddle);
    v->setAlignment(platform::TextAlignment::Right);
    v->setSelectable(true);
    v->setIgnoresHits(false);
    v->setIdentifier("fact-" + label);
    if (label == "Cores") v->setToolTip("Performance cores + efficiency cores");
    row->addSubview(v);
    return row;
}

void DeviceOverviewView::build(double w) {
    removeAllSubviews();
    meterFills_.clear();
    std::vector<ViewPtr> rows;
    if (showsHero) rows.push_back(heroRow(w));
    rows.push_back(Panel::divider(w));
    rows.push_back(Panel::sectionHeader("Name and color", w));
    rows.push_back(previewRow(w));
    rows.push_back(nameRow(w));
    rows.push_back(colorRow(w));
    rows.push_back(choices(w));
    rows.push_back(Panel::divider(w));
    rows.push_back(Panel::sectionHeader("Overview", w));
    for (const auto& m : facts.meters()) rows.push_back(meterRow(m, w));
    for (const auto& [label, value] : facts.rows()) rows.push_back(factRow(label, value, w));
    auto stack = Panel::stack(rows, w, showsHero ? 8 : 0, 4);
    stack->setIdentifier("overviewStack");
    setFrameSize(stack->frame().size);
    addSubview(stack);
    if (showsHero) paintHero();
    paintPreview();
}

void DeviceOverviewView::paintHero() {
    if (!heroTile_) return;
    const Color c = MacNameLook::tint(computerName);
    heroTile_->layer().backgroundColor = c.withAlpha(0.16);
    heroTile_->layer().borderColor = c.withAlpha(0.35);
    heroTile_->layer().borderWidth = 1;
    heroTile_->setNeedsDisplay();
    heroGlyph_->setContentTintColor(c);
    heroName_->setText(MacNameLook::displayName(computerName));
    heroName_->setFont(heroNameFont(heroName_->text(), heroName_->frame().width()));
    heroName_->setTextColor(c);
}

void DeviceOverviewView::paintPreview() {
    const platform::Image image = MacNameLook::image(computerName);
    for (const auto& view : {previewLight_, previewDark_}) {
        view->setImage(image);
        view->setNeedsDisplay();
    }
}

void DeviceOverviewView::markSelected() {
    const auto h = MacNameLook::parseHex(platform::Defaults::standard().getString(MacNameLook::hexKey));
    bool matched = false;
    for (const auto& s : swatchViews_) {
        switch (s->kind.tag) {
        case SwatchButton::Kind::Tag::automatic: s->selected = !h; break;
        case SwatchButton::Kind::Tag::color:
            s->selected = h && MacNameLook::sameColor(*h, *s->kind.color);
            matched = matched || s->selected;
            break;
        case SwatchButton::Kind::Tag::custom: s->selected = false; break;
        }
    }
    if (h && !matched && !swatchViews_.empty()) {
        swatchViews_.back()->selected = true;
        swatchViews_.back()->custom = h;
    }
    for (const auto& s : swatchViews_) s->setNeedsDisplay();
}

void DeviceOverviewView::refreshAll() {
    paintHero();
    paintPreview();
    markSelected();
    const Color c = MacNameLook::tint(computerName);
    for (auto& [fill, fraction] : meterFills_)
        if (fraction <= 0.8) {
            fill->layer().backgroundColor = c;
            fill->setNeedsDisplay();
        }
    if (SettingsBridge::syncBattery) SettingsBridge::syncBattery();
}

void DeviceOverviewView::nameEdited() {
    const std::string typed = nameField_->text();
    // Typing the computer's own name back removes the custom text.
    if (trimmedSpacesAndTabs(typed) == computerName) MacNameLook::setText("");
    else MacNameLook::setText(typed);
    refreshAll();
}

void DeviceOverviewView::nameCommitted() { nameEdited(); }

void DeviceOverviewView::controlTextDidChange(TextField& field) {
    if (&field == nameField_.get()) nameEdited();
}

void DeviceOverviewView::swatchPicked(SwatchButton& swatch) {
    switch (swatch.kind.tag) {
    case SwatchButton::Kind::Tag::custom: MacNameColorPicker::shared().open(MacNameLook::base(computerName)); break;
    case SwatchButton::Kind::Tag::automatic: MacNameLook::setHex(std::nullopt); break;
    case SwatchButton::Kind::Tag::color: MacNameLook::setHex(*swatch.kind.color); break;
    }
    refreshAll();
}

void DeviceOverviewView::stylePicked() {
    const int i = layout_->selectedSegment();
    if (i >= 0 && i < int(std::size(MacNameLook::allStyles)))
        store(MacNameLook::styleKey, MacNameLook::rawValue(MacNameLook::allStyles[i]));
    refreshAll();
}

void DeviceOverviewView::whenPicked() {
    const std::string picked = when_->titleOfSelectedItem();
    for (auto w : MacNameLook::allWhens)
        if (MacNameLook::title(w) == picked) store(MacNameLook::whenKey, MacNameLook::rawValue(w));
    refreshAll();
}

// ---- Rendering to files ----------------------------------------------------------------

int32_t DeviceOverviewView::shot(const std::string& outDir) {
    // Made private when this run makes it; one that cannot be made shows as
    // the writes failing.
    if (!platform::fs::isDirectory(outDir)) (void)platform::fs::makeDirs(outDir, 0700);
    const std::string name = BatteryItem::computerName().value_or("This Mac");
    int32_t status = 0;
    for (bool dark : {false, true}) {
        auto pane = std::make_shared<DeviceOverviewView>(Panel::width, DeviceFacts::read(), true, name);
        const Rect bounds = pane->bounds();
        auto window = platform::ui::Window::make({{-20000, -20000}, bounds.size}, platform::ui::style::borderless);
        window->setAppearance(dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
        auto effect = std::make_shared<platform::ui::VisualEffectView>(bounds);
        effect->material = platform::ui::Material::Popover;
        effect->state = platform::ui::EffectState::Active;
        effect->blendingMode = platform::ui::BlendingMode::WithinWindow;
        effect->addSubview(pane);
        window->setContentView(effect);
        effect->layoutSubtreeIfNeeded();
        const auto bitmap = effect->renderBitmap();
        const auto png = bitmap ? bitmap->pngData() : std::nullopt;
        PanelsSelfTest::probes::checkNothingCut(*pane, dark ? "dark" : "light", [&status](const std::string& m, bool ok) {
            std::printf("%s %s\n", ok ? "PASS" : "FAIL", m.c_str());
            if (!ok) status = 1;
        });
        window->close();
        const std::string path = outDir + "/device-overview-" + (dark ? "dark" : "light") + ".png";
        if (!png) {
            std::fprintf(stderr, "could not write %s: the pane could not be drawn\n", path.c_str());
            status = 1;
            continue;
        }
        if (const auto written = platform::fs::writeSafe(path, *png, false); !written) {
            std::fprintf(stderr, "could not write %s: %s\n", path.c_str(), written.error.c_str());
            status = 1;
            continue;
        }
        std::printf("wrote %s\n", path.c_str());
        std::fflush(stdout);
    }
    return status;
}

} // namespace orv
