#include "Orvelline/bluetooth/BluetoothPanelView.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/bluetooth/BTPillButton.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {
namespace {

using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::ui::View;
using Panel::pad;

std::string pairedPhrase(size_t n) { return n == 1 ? "1 paired device" : std::to_string(n) + " paired devices"; }

std::shared_ptr<platform::ui::TextField> panelLabel(const std::string& text, const Font& font, const Color& color) {
    return Panel::label(text, font, color);
}

void collectTexts(const View& v, std::vector<std::string>& out) {
    if (const auto* field = dynamic_cast<const platform::ui::TextField*>(&v)) out.push_back(field->text());
    else if (const auto* button = dynamic_cast<const platform::ui::Button*>(&v); button && !button->title().empty())
        out.push_back(button->title());
    for (const auto& child : v.subviews()) collectTexts(*child, out);
}

} // namespace

BluetoothPanelView::BluetoothPanelView(const BluetoothSnapshot& snapshot, const Pending& pending, bool brevanto,
                                       double width, std::weak_ptr<void> target, PanelSelector powerAction,
                                       PanelSelector settingsAction, std::function<void(const BTPeer&)> onRow,
                                       bool detailed)
    : View(Rect{0, 0, width, 10}), target_(std::move(target)), powerAction_(std::move(powerAction)),
      settingsAction_(std::move(settingsAction)), onRow_(std::move(onRow)), detailed_(detailed) {
    update(snapshot, pending, brevanto);
}

std::pair<std::string, std::string> BluetoothPanelView::hero(const BluetoothSnapshot& s) {
    if (s.powerOn == false) return {"Bluetooth is off", "Turn it on to connect a device"};
    const size_t n = s.connected.size();
    if (n == 0) return {"Nothing connected", s.paired.empty() ? "Bluetooth on" : "Bluetooth on \u00B7 " + pairedPhrase(s.paired.size())};
    const std::string first = displayName(s.connected[0].name);
    if (n == 1) return {first, s.paired.empty() ? "Connected" : "Connected \u00B7 " + pairedPhrase(s.paired.size())};
    const std::string second = displayName(s.connected[1].name);
    const std::string title = std::to_string(n) + " devices connected";
    if (n == 2) return {title, first + " and " + second};
    return {title, first + ", " + second + " and " + std::to_string(n - 2) + " more"};
}

std::string BluetoothPanelView::displayName(const std::string& name) {
    const std::string shortName = BatteryPanelView::shortName(name);
    // A trailing "-" and 4 to 8 hex digits, not at the very start.
    size_t digits = 0;
    while (digits < shortName.size() && std::isxdigit(static_cast<unsigned char>(shortName[shortName.size() - 1 - digits])))
        ++digits;
    for (size_t n = std::min<size_t>(digits, 8); n >= 4; --n) {
        const size_t dash = shortName.size() - n - 1;
        if (shortName.size() >= n + 1 && shortName[dash] == '-' && dash > 0) return shortName.substr(0, dash);
    }
    return shortName;
}

std::pair<std::string, bool> BluetoothPanelView::pillTitle(const BTPeer& peer, const std::optional<std::string>& pending) {
    if (!peer.minorType) return {peer.connected ? "Connected" : "", false};
    if (pending == "connect") return {"Connecting\u2026", false};
    if (pending == "disconnect") return {"Disconnecting\u2026", false};
    if (pending == "failed") return {"Try Again", true};
    return {peer.connected ? "Disconnect" : "Connect", true};
}

void BluetoothPanelView::sendSettings() {
    if (!settingsAction_) return;
    if (auto t = target_.lock()) settingsAction_(t, *this);
}

std::shared_ptr<View> BluetoothPanelView::deviceRow(const BTPeer& peer, const std::optional<std::string>& pending) {
    const double w = frame().size.width;
    std::vector<std::string> second;
    if (!peer.connected) {
        // Away from the Mac its levels are what it last reported, never shown as current.
        auto levels = peer.budsText();
        if (!levels && peer.level) levels = std::to_string(*peer.level) + "%";
        if (levels) second.push_back(std::string(lastReadingPrefix) + *levels);
    } else if (auto buds = peer.budsText()) {
        second.push_back(*buds);
    }
    if (detailed_) {
        std::vector<std::string> detail;
        std::string address = platform::intl::upper(peer.address);
        std::replace(address.begin(), address.end(), '-', ':');
        if (!address.empty()) detail.push_back(address);
        if (peer.minorType) detail.push_back(*peer.minorType);
        std::string joined;
        for (const auto& d : detail) joined += (joined.empty() ? "" : " \u00B7 ") + d;
        if (!joined.empty()) second.push_back(joined);
    }
    const auto [title, live] = pillTitle(peer, pending);

    std::shared_ptr<View> pill;
    if (live) {
        pill = std::make_shared<BTPillButton>(title, true, [this, peer] {
            if (onRow_) onRow_(peer);
        });
        // A screen reader meets the pills one by one: each names its device.
        pill->setAccessibilityLabel(title + " " + displayName(peer.name));
    } else {
        // Only a verb in flight spins; "Connected" is a plain caption.
        pill = BTPillButton::statePill(title, pending == "connect" || pending == "disconnect");
    }
    const double pillW = pill->frame().size.width;
    const double pillX = w - pad - pillW;
    const double nameX = pad + 28;
    std::shared_ptr<platform::ui::TextField> status;
    if (pending == "failed") {
        status = panelLabel(peer.connected ? "Still connected" : "Not reachable", Theme::ui(11, FontWeight::Medium), Theme::caption());
    } else if (peer.connected && !peer.budsText() && peer.level) {
        status = panelLabel(std::to_string(*peer.level) + "%", Font::monospacedDigit(12, FontWeight::Medium), Color::secondaryLabel());
    }
    // A name that cannot stand whole beside the status sends the status to
    // the second line.
    if (status) {
        const double pillRoom = pillX - 10 - nameX;
        const double nameNeeds = std::ceil(platform::text::width(displayName(peer.name), Theme::ui(13))) +
                                 2 * platform::ui::TextField::textInset;
        if (nameNeeds + 8 + status->frame().size.width > pillRoom) {
            second.insert(second.begin(), status->text());
            status.reset();
        }
    }
    // The second line wraps rather than cut an address or a level short:
    // parts that cannot share one line take a line each.
    const Font lineFont = detailed_ ? Font::monospaced(10) : Font::monospacedDigit(11, FontWeight::Medium);
    const double lineW = std::max(40.0, pillX - 10 - nameX);
    std::string secondLine;
    for (const auto& s : second) secondLine += (secondLine.empty() ? "" : "  \u00B7  ") + s;
    if (std::ceil(platform::text::width(secondLine, lineFont)) > lineW - 2 * platform::ui::TextField::textInset) {
        secondLine.clear();
        for (const auto& s : second) secondLine += (secondLine.empty() ? "" : "\n") + s;
    }
    const bool twoLines = !secondLine.empty();
    double lineH = 14;
    if (twoLines) {
        platform::TextAttributes a;
        a.font = lineFont;
        const double needs = std::ceil(platform::text::size(platform::AttributedString(secondLine, a),
                                                            lineW - 2 * platform::ui::TextField::textInset)
                                           .height);
        lineH = std::max(lineH, needs);
    }
    const double h = twoLines ? 28 + lineH : rowH;
    auto row = std::make_shared<HoverRow>(Rect{0, 0, w, h});
    if (live)
        row->onClick = [this, peer] {
            if (onRow_) onRow_(peer);
        };
    pill->setFrameOrigin({pillX, std::round((h - 20) * 0.5)});

    auto icon = std::make_shared<platform::ui::ImageView>(Rect{pad, (h - 18) * 0.5, 20, 18});
    if (auto glyph = DeviceGlyph::image(peer.symbolName(), 13, FontWeight::Regular, peer.name)) {
        glyph->setTemplate(true);
        icon->setImage(*glyph);
    }
    icon->setContentTintColor(peer.connected ? Color::label() : Color::secondaryLabel());
    row->addSubview(icon);

    double nameRight = pillX - 10;
    if (status) {
        const double sw = status->frame().size.width;
        status->setAlignment(platform::TextAlignment::Right);
        status->setFrame({pillX - 10 - sw, twoLines ? h - 21 : (h - 16) * 0.5, sw, 16});
        row->addSubview(status);
        nameRight = pillX - 10 - sw - 8;
    }
    auto name = panelLabel(displayName(peer.name), Theme::ui(13), Color::label());
    name->setFrame({nameX, twoLines ? h - 22 : (h - 18) * 0.5, std::max(40.0, nameRight - nameX), 18});
    row->addSubview(name);
    if (twoLines) {
        auto line = Panel::label(secondLine, lineFont, Theme::caption(), platform::LineBreakMode::WordWrap);
        line->setMaximumNumberOfLines(0);
        line->setPreferredMaxLayoutWidth(lineW);
        line->setFrame({nameX, 4, lineW, lineH});
        row->addSubview(line);
    }
    row->addSubview(pill);
    row->setAccessibilityLabel(peer.name + ", " + title);
    return row;
}

std::shared_ptr<View> BluetoothPanelView::pairNewRow() {
    const double w = frame().size.width;
    auto row = std::make_shared<HoverRow>(Rect{0, 0, w, rowH});
    row->onClick = [this] { sendSettings(); };
    if (auto plus = platform::symbols::symbol("plus.circle", 13)) {
        auto icon = std::make_shared<platform::ui::ImageView>(Rect{pad, 6, 20, 18});
        icon->setImage(*plus);
        icon->setContentTintColor(Theme::gold());
        row->addSubview(icon);
    }
    auto l = panelLabel("Pair a new device\u2026", Theme::ui(13, FontWeight::Medium), Theme::gold());
    l->setFrame({pad + 28, 6, w - 2 * pad - 28, 18});
    row->addSubview(l);
    row->setAccessibilityLabel("Pair a new device");
    return row;
}

void BluetoothPanelView::update(const BluetoothSnapshot& snapshot, const Pending& pending, bool brevanto) {
    removeAllSubviews();
    const double w = frame().size.width;
    auto pendingOf = [&](const BTPeer& p) -> std::optional<std::string> {
        const auto it = pending.find(p.address);
        return it == pending.end() ? std::nullopt : std::optional(it->second);
    };
    const auto [title, sub] = hero(snapshot);
    std::vector<Panel::ViewPtr> rows = {Panel::heroDate(title, sub, w)};
    const bool off = snapshot.powerOn == false;
    if (!off) {
        if (!snapshot.connected.empty()) {
            rows.push_back(Panel::divider(w));
            rows.push_back(Panel::sectionHeader("Connected", w));
            for (const BTPeer& p : snapshot.connected) rows.push_back(deviceRow(p, pendingOf(p)));
        }
        rows.push_back(Panel::divider(w));
        if (!snapshot.paired.empty()) {
            rows.push_back(Panel::sectionHeader("Paired", w));
            for (size_t i = 0; i < snapshot.paired.size() && i < size_t(maxPaired); ++i)
                rows.push_back(deviceRow(snapshot.paired[i], pendingOf(snapshot.paired[i])));
            if (snapshot.paired.size() > size_t(maxPaired)) {
                const std::string more = std::to_string(snapshot.paired.size() - maxPaired) + " more in Bluetooth Settings\u2026";
                rows.push_back(Panel::actionRowClosure(std::nullopt, more, "", w, [this] { sendSettings(); }));
            }
        }
        rows.push_back(pairNewRow());
        if (!brevanto) rows.push_back(Panel::prose("Connect and disconnect in one click with Brevanto.", w));
    }
    rows.push_back(Panel::footer(w, {{off ? "Turn On" : "Turn Off", target_, powerAction_},
                                     {"Bluetooth Settings\u2026", target_, settingsAction_}}));
    Panel::mount(rows, *this, w);
    texts_.clear();
    for (const auto& child : subviews()) collectTexts(*child, texts_);
}

} // namespace orv
