// What the battery item shows for one reading.
#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/BatteryServices.hpp"

#include <algorithm>
#include <cstdio>

#include "Orvelline/battery/BatteryDeviceColumns.hpp"
#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryMarks.hpp"
#include "Orvelline/battery/BatteryMenubarConfig.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/battery/ClamshellState.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

std::string BatteryComposed::glyphDecision(BatteryLook::Layout layout, bool hasGlyph, bool charging, bool parked,
                                           const std::optional<std::string>& systemSymbol, bool deviceColumns) {
    using L = BatteryLook::Layout;
    if (layout == L::numberOnly || layout == L::tagOverNumber) return "none (text-only layout)";
    if (deviceColumns) return charging ? "bolt" : "none";
    if (layout == L::inGlyph) return charging || parked ? "bolt" : "none";
    if (!hasGlyph) return "none (the design shows no battery)";
    if (!systemSymbol) return parked ? "plug" : charging ? "bolt" : "none";
    return systemSymbol->find("bolt") != std::string::npos ? "bolt" : "none";
}

namespace BatteryItem {
namespace {

using platform::AttributedString;
using platform::Color;
using platform::Image;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string trimmedText(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

// Every " <tag>" taken out of the text.
std::string withoutTag(std::string text, const std::string& tag) {
    const std::string needle = " " + tag;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) text.erase(at, needle.size());
    return text;
}

std::string stateText(const MacBattery& mac) {
    if (mac.isPluggedIn && mac.packWatts && *mac.packWatts <= -0.5) return "Plugged in, draining";
    if (mac.isCharging) return "Charging";
    if (mac.isPluggedIn) return mac.isFullyCharged ? "Fully charged" : "Plugged in, not charging";
    return "On battery";
}

// The time to full while charging, the time left otherwise.
std::optional<std::string> timeLine(const MacBattery& mac) {
    const auto minutes = mac.isCharging ? mac.minutesToFull : mac.minutesRemaining;
    if (!minutes) return std::nullopt;
    char line[64];
    std::snprintf(line, sizeof line, "%d:%02d%s", int(*minutes / 60), int(*minutes % 60),
                  mac.isCharging ? " until full" : " remaining");
    return line;
}

// The system symbol for the first candidate that exists, described.
std::optional<Image> systemGlyph(const std::vector<std::string>& candidates, int percent) {
    for (const auto& name : candidates)
        if (auto img = platform::symbols::symbol(name, {}, "Battery " + std::to_string(percent) + "%")) {
            img->setTemplate(true);
            return img;
        }
    return std::nullopt;
}

// An attachment of `image` in the bar's title, `scale` of the bar font tall.
AttributedString attachment(Image image, double scale, const platform::TextAttributes& attrs) {
    image.setTemplate(true);
    const double side = scale * BarText::font().pointSize();
    return AttributedString::withAttachment({image, {0, BarText::lift() - 1, side, side}}, attrs);
}

} // namespace

bool showsDevices() { return platform::Defaults::standard().getBool("batteryShowDevices").value_or(true); }
bool showsMacSymbol() { return platform::Defaults::standard().getBool("batteryShowMacSymbol").value_or(true); }

std::optional<std::string> trimmedComputerName(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    const char* blank = " \t\n\r\f\v";
    const size_t a = raw->find_first_not_of(blank);
    if (a == std::string::npos) return std::nullopt;
    return raw->substr(a, raw->find_last_not_of(blank) - a + 1);
}

const std::optional<std::string>& computerName() {
    static const std::optional<std::string> name = trimmedComputerName(platform::host::computerName());
    return name;
}

int& ombrelViewers() {
    static int viewers = BatteryServices::remoteViewers ? BatteryServices::remoteViewers() : 0;
    return viewers;
}

bool showsMacName() { return BatteryServices::macNameShown && BatteryServices::macNameShown(ombrelViewers()); }

std::optional<Image> macNameImage(const std::optional<std::string>& name, bool shown) {
    if (!shown || !name || name->empty() || !BatteryServices::macNameImage) return std::nullopt;
    return BatteryServices::macNameImage(*name, 0);
}

namespace {
// What a screen reader names the item by: the tooltip's first line, and
// how many accessories the bar draws beside it.
std::string spokenLabel(const std::string& toolTip, const BarDevices& bar) {
    std::string label = toolTip.substr(0, toolTip.find('\n'));
    const size_t drawn = bar.shown.size() + size_t(std::max(0, bar.more));
    if (drawn > 0) label += ", " + std::to_string(drawn) + (drawn == 1 ? " accessory" : " accessories");
    return label;
}
} // namespace

BarDevices barDevices(const std::vector<BTDevice>& devices) {
    std::vector<std::pair<const BTDevice*, int>> levelled;
    std::vector<const BTDevice*> silent;
    for (const BTDevice& d : devices) {
        if (!d.connected) continue;
        if (d.main || d.left || d.right) levelled.emplace_back(&d, *d.wearableLevel());
        else if (!d.caseLevel) silent.push_back(&d);
    }
    auto isCase = [](const BTDevice* d) { return endsWith(lower(d->name), " case"); };
    std::stable_sort(levelled.begin(), levelled.end(), [&](const auto& a, const auto& b) {
        if (isCase(a.first) != isCase(b.first)) return !isCase(a.first);
        return a.second < b.second;
    });
    std::stable_sort(silent.begin(), silent.end(), [](const BTDevice* a, const BTDevice* b) { return a->name < b->name; });
    std::vector<BarDevice> all;
    for (const auto& [d, level] : levelled) all.push_back({level, d->symbolName(), d->charging, d->inCase, d->inCasePart});
    for (const BTDevice* d : silent)
        all.push_back({BTDevice::unreported, d->symbolName(), d->charging, d->inCase, d->inCasePart});
    BarDevices out;
    out.more = std::max(int(all.size()) - 2, 0);
    if (all.size() > 2) all.resize(2);
    out.shown = std::move(all);
    return out;
}

std::string readoutSuffix(bool charging, bool inCase, const std::optional<std::string>& part) {
    if (inCase) return part ? " " + lower(*part) + " earbud in case" : " in case";
    return charging ? " charging" : "";
}

std::string tipLine(const BTDevice& d) {
    std::string line = d.name + ": " + d.detailText();
    if (d.inCase) line += d.inCasePart ? ", " + lower(*d.inCasePart) + " earbud in case" : ", in case";
    else if (d.charging) line += ", charging";
    if (!d.connected) line += " (not connected, last reading)";
    return line;
}

BatteryComposed compose(const MacBattery& mac, const std::vector<BTDevice>& devices) {
    using L = BatteryLook::Layout;
    BatteryComposed out;
    out.drawnAt = platform::Clock::wall();
    const ItemComposition design = CompositionStore::battery();
    const BatteryLook::HeldStyle heldStyle = BatteryLook::heldStyle();
    const auto config = BatteryMenubarConfig::resolve(mac, design, heldStyle);
    const auto accent = BatteryLook::accent(mac.percent, mac.isCharging);
    const PowerState state = BatteryMenubarConfig::state(mac);
    const bool held = state == PowerState::paused;
    const bool drawsPlug = held && BatteryLook::drawsPlug(heldStyle);
    const int glyphPercent = held ? BatteryLook::glyphPercent(heldStyle, mac.percent) : mac.percent;
    const L layout = BatteryLook::layout();
    const BatteryLook::IconStyle iconStyle = BatteryLook::iconStyle();
    const bool drawnGlyph = held || iconStyle == BatteryLook::IconStyle::exact;

    std::optional<Image> glyph;
    if (!config.symbolCandidates.empty())
        glyph = drawnGlyph ? std::optional<Image>(BatteryLook::fillGlyph(glyphPercent, mac.isCharging, drawsPlug, {25, 12},
                                                                       layout == L::stacked ? std::nullopt : accent))
                           : systemGlyph(config.symbolCandidates, mac.percent);

    const BarDevices bar = showsDevices() ? barDevices(devices) : BarDevices{};
    const bool columnLayout = layout == L::column || layout == L::columnReversed;
    std::string previewText;

    if (layout == L::inline_) {
        out.image = glyph;
        out.imagePosition = platform::ui::ImagePosition::ImageLeading;
        const platform::TextAttributes attrs = BarText::attributes(accent.value_or(Color::label()));
        if (config.pauseMarker)
            if (auto pause = platform::symbols::symbol("pause.fill", {}, "on hold")) {
                out.title.append(" ", attrs);
                out.title.append(attachment(*pause, 0.7, attrs));
            }
        out.title.append(BarText::steadyText(config.text, attrs, out.title.empty()));
        if (!bar.shown.empty()) {
            const BarDevice& first = bar.shown.front();
            if (auto img = DeviceGlyph::image(first.symbol, std::nullopt, platform::FontWeight::Regular, "accessory")) {
                out.title.append("  ", attrs);
                out.title.append(attachment(*img, 0.9, attrs));
                out.title.append(BarText::steadyText(" " + BTDevice::barText(first.level), attrs, false));
            }
        }
        previewText = trimmedText(config.text);
    } else {
        const std::string label = BatteryLook::stackLabel();
        const auto elements = design.elements(state);
        const bool tagInUse =
            !label.empty() && (layout == L::tagOverNumber ||
                               std::find(elements.begin(), elements.end(), BarElement::label) != elements.end());
        std::string text = trimmedText(tagInUse ? withoutTag(config.text, label) : config.text);
        if (!columnLayout && config.pauseMarker) text += "\u2016";
        out.clamshellMark = BatteryLook::showsClamshellMark() ? ClamshellState::marker() : "";
        if (!out.clamshellMark.empty() && !columnLayout) text += out.clamshellMark;

        std::vector<Image> statusMarks;
        const double cap = BatteryLook::columnFont().capHeight();
        const Color markColor = accent.value_or(Color::black());
        if (columnLayout)
            for (BatteryLook::Mark m : BatteryLook::columnMarks(config.pauseMarker, ClamshellState::showing(),
                                                                BatteryLook::showsClamshellMark()))
                statusMarks.push_back(m == BatteryLook::Mark::clamshellLid
                                          ? BatteryLook::clamshellLidMark(ClamshellState::unsupervised(), cap, markColor)
                                          : BatteryLook::pausedChargingMark(cap, markColor));
        const std::string tag = tagInUse && !text.empty() ? label : "";
        Image image = BatteryLook::itemImage(layout, glyphPercent, mac.isCharging, drawsPlug, text, tag,
                                             glyph.has_value(), accent, BatteryLook::joinedMarks(statusMarks));
        if (!bar.shown.empty()) {
            if (columnLayout) {
                std::vector<Image> macMarks;
                if (mac.isCharging) macMarks.push_back(BatteryLook::chargingBoltMark(cap, markColor));
                macMarks.insert(macMarks.end(), statusMarks.begin(), statusMarks.end());
                const auto macMark = BatteryLook::joinedMarks(macMarks);
                std::vector<BatteryLook::DeviceColumn> columns = {{"laptopcomputer", mac.percent}};
                std::map<int, Image> marks;
                for (size_t i = 0; i < bar.shown.size(); ++i) {
                    columns.push_back({bar.shown[i].symbol, bar.shown[i].level});
                    if (bar.shown[i].charging) marks.emplace(int(i) + 1, BatteryLook::chargingBoltMark(cap, markColor));
                }
                image = BatteryLook::deviceColumns(columns, macMark ? "" : out.clamshellMark, macMark, marks,
                                                   std::nullopt, accent);
                if (bar.more >= 1) {
                    const bool templ = image.isTemplate();
                    image = BluetoothLook::withMore(image, bar.more, accent.value_or(Color::label()));
                    if (!accent) image.setTemplate(templ);
                }
            } else {
                for (const BarDevice& d : bar.shown)
                    image = BatteryLook::appendingDevice(image, d.symbol, d.level, d.charging, accent);
            }
        }
        out.image = image;
        previewText = tag.empty() ? text : text.empty() ? tag : tag + " " + text;
    }
    out.preview = previewText;

    out.toolTip = std::to_string(mac.percent) + "%  \u00B7  " + stateText(mac);
    if (const auto time = timeLine(mac)) out.toolTip += "\n" + *time;
    for (const BTDevice& d : devices) out.toolTip += "\n" + tipLine(d);
    if (ClamshellState::showing()) out.toolTip += "\n" + ClamshellState::sentence();

    out.state = std::string(rawValue(state));
    for (BarElement e : design.elements(state)) out.elements.emplace_back(rawValue(e));
    out.layout = std::string(BatteryLook::rawValue(layout));
    out.iconStyle = std::string(BatteryLook::rawValue(iconStyle));
    out.text = config.text;
    const std::optional<std::string> systemSymbol =
        held || drawnGlyph || config.symbolCandidates.empty() ? std::nullopt
                                                            : std::optional<std::string>(config.symbolCandidates.front());
    out.glyph = BatteryComposed::glyphDecision(layout, glyph.has_value(), mac.isCharging, drawsPlug, systemSymbol,
                                               !bar.shown.empty() && columnLayout);
    std::vector<std::string> items;
    for (const BarDevice& d : bar.shown)
        items.push_back(d.symbol + " " + BTDevice::barText(d.level) + readoutSuffix(d.charging, d.inCase, d.part));
    if (bar.more >= 1) items.push_back("+" + std::to_string(bar.more));
    for (size_t i = 0; i < items.size(); ++i) out.device += (i ? ", " : "") + items[i];
    for (const BTDevice& d : devices)
        if (!d.connected) out.notConnected.push_back(tipLine(d));
    out.accessibilityLabel = spokenLabel(out.toolTip, bar);
    out.mac = mac;
    return out;
}

namespace {

// The Mac's own glyph, a little taller than the bar's text.
std::optional<Image> macGlyph(const std::string& symbol) {
    return DeviceGlyph::image(symbol, BarText::font().pointSize() + 3, platform::FontWeight::Regular);
}

Image blankImage() {
    return *Image::withHandler({1, 1}, false, [](platform::Context&, const platform::Rect&) { return true; });
}

} // namespace

Image besideMac(const Image& mac, const Image& other, double gap) {
    const platform::Size a = mac.size(), b = other.size();
    const double H = std::max(a.height, b.height);
    auto img = Image::withHandler({a.width + gap + b.width, H}, false, [=](platform::Context& ctx, const platform::Rect& r) {
        platform::Context::Saved saved(ctx);
        ctx.translate(r.minX(), r.minY());
        ctx.drawImage(mac, {0, (H - a.height) / 2, a.width, a.height});
        ctx.drawImage(other, {a.width + gap, (H - b.height) / 2, b.width, b.height});
        return true;
    });
    Image out = *img;
    out.setTemplate(true);
    return out;
}

std::optional<Image> withoutMacSymbol(const Image& image, const std::string& symbol) {
    const auto glyph = macGlyph(symbol);
    const double cut = glyph ? glyph->size().width + 5 : 5;
    const platform::Size size = image.size();
    if (size.width <= cut + 1) return std::nullopt;
    auto img = Image::withHandler({size.width - cut, size.height}, false, [=](platform::Context& ctx, const platform::Rect& r) {
        platform::Context::Saved saved(ctx);
        ctx.clipToRect(r);
        ctx.drawImage(image, {r.minX() - cut, r.minY(), size.width, size.height});
        return true;
    });
    if (!img) return std::nullopt;
    img->setTemplate(image.isTemplate());
    return img;
}

DesktopComposed composeDesktop(const std::vector<BTDevice>& devices, const std::optional<std::string>& name,
                               const std::optional<std::string>& symbol) {
    using L = BatteryLook::Layout;
    DesktopComposed out;
    if (symbol) out.symbol = *symbol;
    else out.symbol = BatteryServices::macSymbol ? BatteryServices::macSymbol() : "desktopcomputer";
    const BarDevices bar = barDevices(devices);
    std::optional<Image> mac = macGlyph(out.symbol);
    if (!mac) mac = macGlyph("desktopcomputer");
    Image image = mac.value_or(blankImage());
    image.setTemplate(true);
    const L layout = BatteryLook::layout();
    if (!bar.shown.empty()) {
        if (layout == L::column || layout == L::columnReversed) {
            std::vector<BatteryLook::DeviceColumn> columns;
            std::map<int, Image> marks;
            const double cap = BatteryLook::columnFont().capHeight();
            for (size_t i = 0; i < bar.shown.size(); ++i) {
                columns.push_back({bar.shown[i].symbol, bar.shown[i].level});
                if (bar.shown[i].charging) marks.emplace(int(i), BatteryLook::chargingBoltMark(cap, Color::black()));
            }
            Image cols = BatteryLook::deviceColumns(columns, "", std::nullopt, marks);
            if (bar.more > 0) cols = BluetoothLook::withMore(cols, bar.more, Color::black());
            image = besideMac(image, cols, 5);
        } else {
            for (const BarDevice& d : bar.shown) image = BatteryLook::appendingDevice(image, d.symbol, d.level, d.charging);
        }
    }
    out.image = image;
    const auto given = name ? name : BatteryServices::macModelName ? BatteryServices::macModelName() : std::nullopt;
    out.name = given && !given->empty() ? *given : "This Mac";
    for (const BTDevice& d : devices)
        if (d.hasAnyLevel()) out.devices.push_back(tipLine(d));
    out.toolTip = out.name + ", " + lower(BatteryPanelView::noBatteryCaption(out.symbol));
    for (const std::string& line : out.devices) out.toolTip += "\n" + line;
    for (size_t i = 0; i < bar.shown.size(); ++i) out.preview += (i ? " " : "") + BTDevice::barText(bar.shown[i].level);
    out.accessibilityLabel = spokenLabel(out.toolTip, bar);
    return out;
}

} // namespace BatteryItem

} // namespace orv
