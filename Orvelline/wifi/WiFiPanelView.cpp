#include "Orvelline/wifi/WiFiPanelView.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/bluetooth/BTPillButton.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/wifi/WiFiSections.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/SecureTextField.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

WiFiPanelModel WiFiPanelModel::shape() const {
    WiFiPanelModel m = *this;
    m.snapshot.rssi = WiFiSnapshot::step(m.snapshot.rssi);
    m.snapshot.noise = 0;
    m.snapshot.rateMbps = m.snapshot.rateMbps > 0 ? 1 : 0;
    for (auto* list : {&m.hotspots, &m.known, &m.other})
        for (WiFiNetwork& n : *list) n.rssi = WiFiSnapshot::step(n.rssi);
    m.cableRate.reset();
    return m;
}

namespace {

using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::ui::ImageView;
using platform::ui::SecureTextField;
using platform::ui::TextField;
using platform::ui::View;
using Panel::pad;
using ViewPtr = std::shared_ptr<View>;

constexpr double textX = pad + 28; // a row's text, after its symbol

bool wiredRoute(const WiFiSnapshot& s) { return s.route && s.route->isCable(); }

std::shared_ptr<TextField> titleLabel(const std::string& text) {
    return Panel::label(text, Theme::ui(13), Color::label());
}

std::shared_ptr<TextField> captionLabel(const std::string& text) {
    return Panel::label(text, Font::monospacedDigit(11, FontWeight::Medium), Theme::caption());
}

// A template symbol at 13 pt in the label colour; none when the system
// lacks it.
std::shared_ptr<ImageView> symbolView(const std::string& name, double y,
                                      std::optional<double> variable = std::nullopt) {
    platform::symbols::Configuration config;
    config.variableValue = variable;
    auto image = platform::symbols::symbol(name, config);
    if (!image) return nullptr;
    image->setTemplate(true);
    auto view = std::make_shared<ImageView>(Rect{pad, y, 20, 18});
    view->setImage(*image);
    view->setContentTintColor(Color::label());
    return view;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
    return out;
}

// A row of two lines (title over caption) with a symbol and a control at
// its right end; no click when `onClick` is empty.
std::shared_ptr<HoverRow> twoLineRow(const std::string& symbol, const std::string& title, const std::string& sub,
                                     const ViewPtr& control, double w, std::function<void()> onClick) {
    auto row = std::make_shared<HoverRow>(Rect{0, 0, w, 42});
    row->onClick = std::move(onClick);
    if (auto icon = symbolView(symbol, 12)) row->addSubview(icon);
    const ViewPtr trail = control ? control : std::make_shared<View>(Rect{0, 0, 0, 20});
    const double trailX = w - pad - trail->frame().size.width;
    trail->setFrameOrigin({trailX, 11});
    const double textW = std::max(trailX - 10 - textX, 40.0);
    auto t = titleLabel(title);
    t->setFrame({textX, 20, textW, 18});
    row->addSubview(t);
    auto c = captionLabel(sub);
    c->setFrame({textX, 4, textW, 14});
    row->addSubview(c);
    row->addSubview(trail);
    row->setAccessibilityLabel(title + ", " + sub);
    return row;
}

ViewPtr pill(const std::string& title, std::function<void()> handler) {
    return std::make_shared<BTPillButton>(title, true, std::move(handler));
}

void collectTexts(const View& v, std::vector<std::string>& out) {
    if (const auto* secure = dynamic_cast<const SecureTextField*>(&v)) {
        if (!secure->placeholder().empty()) out.push_back(secure->placeholder());
    } else if (const auto* field = dynamic_cast<const TextField*>(&v)) {
        out.push_back(field->text());
    } else if (const auto* button = dynamic_cast<const platform::ui::Button*>(&v); button && !button->title().empty()) {
        out.push_back(button->title());
    }
    for (const auto& child : v.subviews()) collectTexts(*child, out);
}

std::shared_ptr<TextField> firstFieldReading(const View& v, const std::string& text) {
    for (const auto& child : v.subviews())
        if (auto f = std::dynamic_pointer_cast<TextField>(child); f && f->text() == text) return f;
    return nullptr;
}

} // namespace

// ---- Words ---------------------------------------------------------------------

WiFiPanelView::Hero WiFiPanelView::hero(const WiFiSnapshot& s) {
    if (!s.powerOn) return {"Wi-Fi is off", "Turn it on to join a network"};
    if (!s.associated()) return {"Not connected", "Choose a network below"};
    std::vector<std::string> parts;
    if (s.standby()) parts.push_back("Standby");
    else if (s.onHotspot && s.ostrivaneUp) parts.push_back("Ostrivane");
    else if (s.onHotspot && s.ostrivaneInstalled) parts.push_back("No Ostrivane");
    else if (s.ssid) parts.push_back("Connected");
    parts.push_back(s.quality() + " signal");
    if (auto band = s.band()) parts.push_back(*band);
    return {s.ssid.value_or("Wi-Fi connected"), joined(parts, " \u00B7 ")};
}

std::optional<std::string> WiFiPanelView::nameDoor(const WiFiSnapshot& s, CurrentLocation::Access location) {
    using A = CurrentLocation::Access;
    if (!s.associated() || s.ssid || location == A::allowed) return std::nullopt;
    return location == A::notAsked ? "Show Name" : "Show Name\u2026";
}

std::string WiFiPanelView::signalText(const WiFiSnapshot& s) {
    return s.quality() + " \u00B7 " + std::to_string(s.rssi) + " dBm";
}

std::optional<std::string> WiFiPanelView::connectedHotspot(const WiFiSnapshot& s,
                                                           const std::vector<InstantHotspot::Device>& instant) {
    if (!s.associated()) return std::nullopt;
    if (s.ssid) {
        const std::string name = WiFiSections::norm(*s.ssid);
        for (const auto& d : instant)
            if (WiFiSections::norm(d.name) == name) return s.ssid;
    }
    if (s.onHotspot) return s.ssid.value_or("Personal Hotspot");
    return std::nullopt;
}

bool WiFiPanelView::isCurrent(const std::string& name, const WiFiSnapshot& s) {
    return s.associated() && s.ssid && WiFiSections::norm(name) == WiFiSections::norm(*s.ssid);
}

// ---- Small builders ------------------------------------------------------------

ViewPtr WiFiPanelView::trailing(const std::string& title, bool busy, std::function<void()> onClick) {
    if (busy) return BTPillButton::statePill(title, true);
    return pill(title, std::move(onClick));
}

ViewPtr WiFiPanelView::linkRow(const std::string& text, double width, std::function<void()> onClick) {
    auto row = std::make_shared<HoverRow>(Rect{0, 0, width, Panel::rowH});
    row->onClick = std::move(onClick);
    auto l = titleLabel(text);
    l->setFrame({pad, 4, width - 2 * pad, 18});
    row->addSubview(l);
    row->setAccessibilityLabel(text);
    return row;
}

std::shared_ptr<TextField> WiFiPanelView::valueField(const View& row) {
    for (const auto& child : row.subviews())
        if (auto f = std::dynamic_pointer_cast<TextField>(child); f && f->alignment() == platform::TextAlignment::Right)
            return f;
    return nullptr;
}

// ---- The panel -------------------------------------------------------------------

WiFiPanelView::WiFiPanelView(const WiFiPanelModel& model, double width, WiFiPanelActions actions)
    : View(Rect{0, 0, width, 10}), actions_(std::move(actions)) {
    update(model);
}

WiFiPanelView::~WiFiPanelView() {
    if (auto field = passwordField_.lock()) field->setSecureText({});
}

bool WiFiPanelView::isTyping() const {
    auto field = passwordField_.lock();
    return field && !field->isEmpty();
}

bool WiFiPanelView::update(const WiFiPanelModel& m) {
    if (shown_ && shown_->shape() == m.shape()) {
        shown_ = m;
        if (auto f = signalValue_.lock()) f->setText(signalText(m.snapshot));
        if (auto f = speedValue_.lock()) f->setText(WiFiSnapshot::linkRate(m.snapshot.rateMbps));
        if (auto f = cableRateValue_.lock()) f->setText(InternetRoute::rateText(m.cableRate));
        refreshTexts();
        return false;
    }
    shown_ = m;
    // What was typed survives only a rebuild that keeps the same row open.
    const auto open = m.askingPassword ? m.askingPassword : m.bandPassword;
    const auto before = passwordNetwork_ ? std::optional(passwordNetwork_->ssid) : std::nullopt;
    std::string typed;
    if (auto field = passwordField_.lock()) {
        if (before == open) typed = field->secureText();
        field->setSecureText({});
    }
    passwordField_.reset();
    removeAllSubviews();
    const double w = frame().size.width;
    Panel::mount(rows(m, w), *this, w);
    if (auto field = passwordField_.lock()) {
        if (!typed.empty()) field->setSecureText(std::move(typed));
        platform::MainLoop::post([weak = std::weak_ptr(field)] {
            auto f = weak.lock();
            if (!f || !f->window()) return;
            if (f->window()->firstResponder() != f.get()) f->window()->makeFirstResponder(f.get());
        });
    }
    refreshTexts();
    return true;
}

void WiFiPanelView::refreshTexts() {
    texts.clear();
    for (const auto& child : subviews()) collectTexts(*child, texts);
}

WiFiPanelView::ViewPtr WiFiPanelView::noteRow(const std::string& text, double w) {
    auto note = std::make_shared<View>(Rect{0, 0, w, Panel::rowH});
    auto l = Panel::label(text, Theme::ui(12), Theme::caption());
    l->setFrame({pad, (Panel::rowH - 16) / 2, w - 2 * pad, 16});
    note->addSubview(l);
    return note;
}

std::vector<WiFiPanelView::ViewPtr> WiFiPanelView::rows(const WiFiPanelModel& m, double w) {
    const WiFiSnapshot& s = m.snapshot;
    const WiFiPanelActions& a = actions_;
    std::vector<ViewPtr> out;
    signalValue_.reset();
    speedValue_.reset();
    cableRateValue_.reset();

    const Hero h = hero(s);
    auto heroBand = Panel::heroDate(h.title, h.sub, w);
    const auto door = nameDoor(s, m.location);
    if (door && !m.locationAsked) {
        auto button = pill(*door, a.onShowName);
        const double pw = button->frame().size.width;
        const double px = w - pad - pw;
        if (auto title = firstFieldReading(*heroBand, h.title)) {
            const Rect f = title->frame();
            button->setFrameOrigin({px, std::round(f.midY() - 10)});
            title->setFrame({f.minX(), f.minY(), std::max(0.0, px - 8 - f.minX()), f.size.height});
            title->setLineBreakMode(platform::LineBreakMode::TruncateTail);
        } else {
            button->setFrameOrigin({px, heroBand->frame().size.height - 16 - 10});
        }
        heroBand->addSubview(button);
    }
    out.push_back(heroBand);
    // The system's prompt is up: the press was heard, the answer is the person's.
    if (m.locationAsked) out.push_back(noteRow(waitingForLocation, w));

    if (auto label = s.internetLabel()) out.push_back(Panel::row(std::nullopt, "Your internet", *label, w));

    if (s.ostrivaneMissing())
        out.push_back(twoLineRow("exclamationmark.triangle", "Ostrivane is off", "Plain hotspot only",
                                 pill("Open Ostrivane", a.onOpenOstrivane), w, a.onOpenOstrivane));

    if (m.advice && s.associated()) {
        const BandAdvice& advice = *m.advice;
        const bool asking = m.bandPassword == advice.ssid;
        out.push_back(adviceRow(advice, m.switchingBand, asking, w));
        if (asking) {
            const WiFiNetwork n{.ssid = advice.ssid, .rssi = advice.rssi, .bandRaw = advice.band, .secure = true,
                                .enterprise = false, .known = true};
            const auto failure = m.failed.find("band:" + advice.ssid);
            out.push_back(passwordRow(n, BandAdvice::button,
                                      failure != m.failed.end() ? failure->second : std::string("Wi-Fi password"), w));
        }
    }

    if (wiredRoute(s)) {
        const InternetRoute& route = *s.route;
        out.push_back(Panel::divider(w));
        out.push_back(Panel::sectionHeader("Cable", w));
        if (auto reaches = route.reaches()) out.push_back(Panel::row(std::nullopt, "Reaches", *reaches, w));
        if (m.peerDenied)
            out.push_back(twoLineRow("lock", "Local Network off", "To see past the cable",
                                     pill("Open Settings", a.onOpenLocalNetwork), w, a.onOpenLocalNetwork));
        if (route.linkMbps > 0)
            out.push_back(Panel::row(std::nullopt, "Link speed", WiFiSnapshot::linkRate(route.linkMbps), w));
        auto traffic = Panel::row(std::nullopt, "Traffic now", InternetRoute::rateText(m.cableRate), w);
        cableRateValue_ = valueField(*traffic);
        out.push_back(traffic);
    }

    if (s.powerOn) {
        if (s.associated()) {
            out.push_back(Panel::divider(w));
            out.push_back(Panel::sectionHeader(s.standby() ? "Wi-Fi on standby" : "This connection", w));
            auto signal = Panel::row(std::nullopt, "Signal", signalText(s), w);
            signalValue_ = valueField(*signal);
            out.push_back(signal);
            if (auto g = s.generation()) out.push_back(Panel::row(std::nullopt, "Standard", *g, w));
            if (s.rateMbps > 0) {
                auto speed = Panel::row(std::nullopt, "Link speed", WiFiSnapshot::linkRate(s.rateMbps), w);
                speedValue_ = valueField(*speed);
                out.push_back(speed);
            }
            if (auto band = s.bandDetail()) out.push_back(Panel::row(std::nullopt, "Band", *band, w));
            if (auto width = s.width()) out.push_back(Panel::row(std::nullopt, "Channel width", *width, w));
            if (auto security = s.security()) out.push_back(Panel::row(std::nullopt, "Security", *security, w));
        }

        if (!m.instant.empty() || !m.hotspots.empty() || (s.associated() && s.onHotspot)) {
            out.push_back(Panel::divider(w));
            out.push_back(Panel::sectionHeader("Personal Hotspot", w));
            if (auto name = connectedHotspot(s, m.instant)) {
                auto check = std::make_shared<ImageView>(Rect{0, 0, 14, 14});
                if (auto image = platform::symbols::symbol("checkmark", {}, "Connected")) {
                    image->setTemplate(true);
                    check->setImage(*image);
                }
                check->setContentTintColor(Theme::caption());
                const std::string sub = s.ostrivaneUp        ? "Connected \u00B7 Ostrivane"
                                        : s.ostrivaneMissing() ? "Connected \u00B7 no Ostrivane"
                                                               : "Connected";
                out.push_back(twoLineRow("personalhotspot", *name, sub, check, w, nullptr));
            }
            const auto joined = s.associated() && s.ssid ? std::optional(WiFiSections::norm(*s.ssid)) : std::nullopt;
            for (const auto& d : m.instant)
                if (WiFiSections::norm(d.name) != joined) out.push_back(hotspotRow(d, m, w));
            for (const auto& n : m.hotspots)
                for (auto& r : networkRows(n, m, w, "personalhotspot")) out.push_back(r);
        }

        if (!m.known.empty()) {
            out.push_back(Panel::divider(w));
            out.push_back(Panel::sectionHeader("Known Networks", w));
            for (const auto& n : m.known)
                for (auto& r : networkRows(n, m, w, "wifi")) out.push_back(r);
        }

        out.push_back(Panel::divider(w));
        out.push_back(Panel::sectionHeader(m.scanning ? "Other Networks \u00B7 Searching\u2026" : "Other Networks", w));
        using A = CurrentLocation::Access;
        if (door && m.namesWithheld) {
            out.push_back(noteRow(m.locationAsked ? "Nearby networks appear once you answer"
                                                  : "Nearby networks appear after Show Name",
                                  w));
        } else if (!door && !m.locationAsked && m.location != A::allowed &&
                   (m.namesWithheld || (m.known.empty() && m.other.empty() && !m.scanning))) {
            out.push_back(linkRow(m.location == A::notAsked ? "Allow Location to see and join networks\u2026"
                                                            : "To see and join networks, allow Location in Settings\u2026",
                                  w, a.onShowName));
        }
        const size_t count = m.showAllOther ? m.other.size() : std::min<size_t>(m.other.size(), otherShown);
        for (size_t i = 0; i < count; ++i)
            for (auto& r : networkRows(m.other[i], m, w, "wifi")) out.push_back(r);
        if (m.other.size() > size_t(otherShown))
            out.push_back(linkRow(m.showAllOther ? "Show fewer" : std::to_string(m.other.size() - otherShown) + " more networks",
                                  w, a.onMore));
        out.push_back(linkRow("Join Other Network\u2026", w, a.onOther));
    }

    out.push_back(Panel::footer(w, {{s.powerOn ? "Turn Off" : "Turn On", a.target, a.powerAction},
                                    {"Wi-Fi Settings\u2026", a.target, a.settingsAction}}));
    return out;
}

WiFiPanelView::ViewPtr WiFiPanelView::adviceRow(const BandAdvice& advice, bool busy, bool asking, double w) {
    if (asking) return twoLineRow("wifi.exclamationmark", advice.title(), advice.detail(), nullptr, w, nullptr);
    auto onSwitch = [f = actions_.onSwitchBand, advice] {
        if (f) f(advice);
    };
    return twoLineRow("wifi.exclamationmark", advice.title(), advice.detail(),
                      trailing(busy ? "Switching\u2026" : BandAdvice::button, busy, onSwitch), w,
                      busy ? std::function<void()>() : onSwitch);
}

std::vector<WiFiPanelView::ViewPtr> WiFiPanelView::networkRows(const WiFiNetwork& n, const WiFiPanelModel& m,
                                                               double w, const std::string& symbol) {
    const bool busy = m.joining.count(n.ssid) > 0;
    const auto failedAt = m.failed.find(n.ssid);
    const auto failure = failedAt != m.failed.end() ? std::optional(failedAt->second) : std::nullopt;
    auto join = [f = actions_.onJoin, n] {
        if (f) f(n);
    };
    // A failure goes on a second line under the name, so the name keeps its room.
    const double h = failure ? 42 : rowH;
    const double nameY = failure ? 20 : 6;
    auto row = std::make_shared<HoverRow>(Rect{0, 0, w, h});
    if (!busy) row->onClick = join;
    if (auto icon = symbolView(symbol, failure ? 12.0 : 6.0, symbol == "wifi" ? std::optional(n.bars()) : std::nullopt))
        row->addSubview(icon);
    auto control = trailing(busy ? "Joining\u2026" : failure ? "Try Again" : "Join", busy, join);
    const double controlX = w - pad - control->frame().size.width;
    control->setFrameOrigin({controlX, failure ? 11.0 : 5.0});
    double right = controlX - 10;
    if (failure) {
        auto note = captionLabel(*failure);
        note->setFrame({textX, 4, std::max(right - textX, 40.0), 14});
        row->addSubview(note);
    }
    if (n.secure) {
        if (auto image = platform::symbols::symbol("lock.fill", {}, "Secured")) {
            image->setTemplate(true);
            auto lock = std::make_shared<ImageView>(Rect{right - 12, nameY + 3, 12, 12});
            lock->setImage(*image);
            lock->setContentTintColor(Color::secondaryLabel());
            row->addSubview(lock);
        }
        right -= 12 + 6;
    }
    auto name = titleLabel(n.ssid);
    name->setFrame({textX, nameY, std::max(right - textX, 40.0), 18});
    row->addSubview(name);
    row->addSubview(control);
    row->setAccessibilityLabel(failure ? n.ssid + ", " + *failure : n.ssid);
    std::vector<ViewPtr> out{row};
    if (m.askingPassword == n.ssid) out.push_back(passwordRow(n, "Join", std::nullopt, w));
    return out;
}

WiFiPanelView::ViewPtr WiFiPanelView::hotspotRow(const InstantHotspot::Device& d, const WiFiPanelModel& m,
                                                 double w) {
    const std::string key = "hs:" + d.id;
    const bool busy = m.joining.count(key) > 0;
    const auto failedAt = m.failed.find(key);
    std::string sub;
    if (failedAt != m.failed.end()) {
        sub = failedAt->second;
    } else {
        std::vector<std::string> parts;
        if (d.network) parts.push_back(*d.network);
        if (d.battery) parts.push_back(std::to_string(*d.battery) + "% battery");
        sub = joined(parts, " \u00B7 ");
    }
    auto connect = [f = actions_.onHotspot, d] {
        if (f) f(d);
    };
    auto control = trailing(busy ? "Connecting\u2026" : failedAt != m.failed.end() ? "Try Again" : "Connect", busy,
                            connect);
    const std::function<void()> onClick = busy ? std::function<void()>() : connect;
    if (!sub.empty()) {
        return twoLineRow("personalhotspot", d.name, sub, control, w, onClick);
    }
    auto row = std::make_shared<HoverRow>(Rect{0, 0, w, rowH});
    row->onClick = onClick;
    if (auto icon = symbolView("personalhotspot", 6)) row->addSubview(icon);
    const double controlX = w - pad - control->frame().size.width;
    control->setFrameOrigin({controlX, std::round((rowH - 20) / 2)});
    auto name = titleLabel(d.name);
    name->setFrame({textX, 6, std::max(controlX - 10 - textX, 40.0), 18});
    row->addSubview(name);
    row->addSubview(control);
    row->setAccessibilityLabel(d.name);
    return row;
}

WiFiPanelView::ViewPtr WiFiPanelView::passwordRow(const WiFiNetwork& n, const std::string& button,
                                                  const std::optional<std::string>& placeholder, double w) {
    auto row = std::make_shared<View>(Rect{0, 0, w, 34});
    auto submit = pill(button, [this] { submitPassword(); });
    const double px = w - pad - submit->frame().size.width;
    submit->setFrameOrigin({px, 7});
    auto field = std::make_shared<SecureTextField>(Rect{textX, 6, px - 8 - textX, 22});
    field->setPlaceholder(placeholder.value_or("Password for " + n.ssid));
    field->setFont(Theme::ui(12));
    field->setAccessibilityLabel("Password for " + n.ssid);
    field->action = [this](platform::ui::Control&) { submitPassword(); };
    field->doCommand = [this](TextField&, const std::string& command) { return doCommand(command); };
    row->addSubview(field);
    row->addSubview(submit);
    passwordField_ = field;
    passwordNetwork_ = n;
    return row;
}

void WiFiPanelView::submitPassword() {
    auto field = passwordField_.lock();
    if (!field || !passwordNetwork_) return;
    std::string password = field->secureText();
    if (password.empty()) return;
    field->setSecureText({});
    const WiFiNetwork network = *passwordNetwork_;
    if (actions_.onPassword) actions_.onPassword(network, password);
}

bool WiFiPanelView::doCommand(const std::string& command) {
    if (command != "cancelOperation:") return false;
    if (actions_.onCancelPassword) actions_.onCancelPassword();
    return true;
}

} // namespace orv
