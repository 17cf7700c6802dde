#include "Orvelline/migration/ReconnectRules.hpp"

#include <cmath>

#include "Orvelline/permissions/PermissionWizard.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv {

namespace {

struct ReconnectSymbolRow {
    const char* fragment;
    const char* symbol;
};

constexpr ReconnectSymbolRow reconnectSymbols[] = {
    {"Privacy_Accessibility", "accessibility"},
    {"Privacy_ScreenCapture", "rectangle.dashed.badge.record"},
    {"Privacy_AllFiles", "externaldrive"},
    {"Privacy_ListenEvent", "keyboard"},
    {"Privacy_Camera", "camera"},
    {"Privacy_Microphone", "mic"},
    {"Privacy_Automation", "gearshape.2"},
    {"Privacy_LocationServices", "location"},
    {"Privacy_Contacts", "person.2"},
    {"Privacy_Calendars", "calendar"},
    {"Privacy_Reminders", "checklist"},
    {"Privacy_Photos", "photo"},
    {"Privacy_LocalNetwork", "network"},
    {"LoginItems", "power"},
    {"Notifications", "bell.badge"},
};

} // namespace

QVReconnectItem QVReconnectItem::permission(const QVPermission& permission) {
    QVReconnectItem row;
    row.id = "permission-" + permission.id;
    row.title = permission.title;
    row.systemImage = symbol(permission.settingsURL);
    row.actionLabel = "Allow";
    row.isOptional = permission.isOptional;
    row.check = [probe = permission.probe] {
        return probe && probe() ? QVReconnectStatus::connected("Allowed") : QVReconnectStatus::needsAction();
    };
    row.action = [request = permission.request, url = permission.settingsURL] {
        if (request) request();
        else (void)platform::ui::feedback::openURL(url);
    };
    return row;
}

std::string QVReconnectItem::symbol(const std::string& url) {
    for (const auto& row : reconnectSymbols)
        if (url.find(row.fragment) != std::string::npos) return row.symbol;
    return "lock.shield";
}

std::vector<QVReconnectItem> QVReconnectItem::permissionsFromWizard() {
    std::vector<QVReconnectItem> rows;
    for (const auto& p : QVPermissionWizard::permissions) rows.push_back(permission(p));
    return rows;
}

const char* name(QVReconnectPage page) {
    switch (page) {
    case QVReconnectPage::none: return "none";
    case QVReconnectPage::checking: return "checking";
    case QVReconnectPage::held: return "held";
    case QVReconnectPage::shown: return "shown";
    case QVReconnectPage::closed: return "closed";
    }
    return "?";
}

std::pair<QVReconnectPage, QVReconnectAction> reconnectNext(QVReconnectPage page, const QVReconnectTrigger& trigger,
                                                            bool allConnected) {
    using P = QVReconnectPage;
    using T = QVReconnectTrigger::Kind;
    using A = QVReconnectAction;
    const std::pair<P, A> unchanged{page, A::nothing()};
    switch (trigger.kind) {
    case T::closed: return {P::closed, A::nothing()};
    case T::launch:
        if (page != P::none && page != P::checking) return unchanged;
        if (trigger.personAskedSecondsAgo)
            return {P::shown, A::show(*trigger.personAskedSecondsAgo < reconnectFocusWindow)};
        if (!trigger.cameUpQuiet && trigger.appIsActive) return {P::shown, A::show(true)};
        return {P::held, A::hold()};
    case T::appBecameActive:
    case T::personOpenedMenu:
        if (page == P::checking) return {P::checking, A::noteAsk()};
        if (page == P::held) return allConnected ? std::pair{P::closed, A::closeOut()} : std::pair{P::shown, A::show(true)};
        return unchanged;
    case T::wokeRowsRead:
        if (page == P::shown && allConnected) return {P::closed, A::closeOut()};
        return unchanged;
    }
    return unchanged;
}

std::map<std::string, std::string> mergeLastConnected(std::map<std::string, std::string> stored,
                                                      const std::map<std::string, std::string>& given) {
    for (const auto& [id, label] : given) stored[id] = label;
    return stored;
}

QVReconnectModel::QVReconnectModel(QVReconnectProduct product, std::vector<QVReconnectItem> items,
                                   std::optional<std::string> movedFrom,
                                   std::map<std::string, std::string> lastConnected)
    : product_(std::move(product)), items_(std::move(items)), movedFrom_(std::move(movedFrom)),
      lastConnected_(std::move(lastConnected)) {
    for (const auto& item : items_) statuses_[item.id] = QVReconnectStatus::checking();
}

QVReconnectStatus QVReconnectModel::status(const std::string& id) const {
    const auto it = statuses_.find(id);
    return it == statuses_.end() ? QVReconnectStatus::checking() : it->second;
}

bool QVReconnectModel::allConnected() const {
    for (const auto& item : items_)
        if (!item.isOptional && !status(item.id).isConnected()) return false;
    return true;
}

bool QVReconnectModel::setStatus(const std::string& id, const QVReconnectStatus& status) {
    bool moved = false;
    if (status.isConnected() && status.label) {
        auto& label = lastConnected_[id];
        moved = label != *status.label;
        label = *status.label;
    }
    auto& stored = statuses_[id];
    if (stored.kind != status.kind || stored.label != status.label) {
        stored = status;
        moved = true;
    }
    return moved;
}

void QVReconnectModel::setActing(const std::string& id, bool on) {
    const bool was = acting_.count(id) > 0;
    if (was == on) return;
    if (on) acting_.insert(id);
    else acting_.erase(id);
    if (changed) changed();
}

bool QVReconnectModel::readRows() {
    bool any = false;
    for (const auto& item : items_)
        if (item.check) any = setStatus(item.id, item.check()) || any;
    if (any && changed) changed();
    return any;
}

namespace QVReconnectContrast {

platform::Color ink() { return platform::Color::srgb(0.11, 0.10, 0.09); }

platform::Color resolved(const platform::Color& color, std::optional<bool> dark) {
    const auto appearance =
        dark ? (*dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua()) : platform::Appearance::current();
    const auto c = color.resolve(appearance);
    if (!c) return color;
    return platform::Color::srgb(c->r, c->g, c->b, c->a);
}

std::optional<double> luminance(const platform::Color& color) {
    const auto c = color.srgbComponents();
    if (!c) return std::nullopt;
    // The WCAG 2.x threshold of the sRGB standard; the readouts keep their own.
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c->r) + 0.7152 * linear(c->g) + 0.0722 * linear(c->b);
}

double contrast(double a, double b) {
    const double hi = std::max(a, b), lo = std::min(a, b);
    return (hi + 0.05) / (lo + 0.05);
}

platform::Color label(const platform::Color& fill, std::optional<bool> dark) {
    const auto l = luminance(resolved(fill, dark));
    if (!l) return platform::Color::whiteColor();
    const auto inkL = luminance(ink());
    if (!inkL) return platform::Color::whiteColor();
    if (contrast(1.0, *l) >= 4.5) return platform::Color::whiteColor();
    if (contrast(*inkL, *l) >= 4.5) return ink();
    return platform::Color::black();
}

double achieved(const platform::Color& fill, std::optional<bool> dark) {
    const auto r = resolved(fill, dark);
    const auto l = luminance(r);
    if (!l) return 0;
    const auto chosen = luminance(label(r, std::nullopt));
    if (!chosen) return 0;
    return contrast(*l, *chosen);
}

} // namespace QVReconnectContrast

QVBitmapRep QVBitmapRep::of(const platform::Bitmap& bitmap) {
    const auto px = bitmap.pixels();
    QVBitmapRep rep;
    rep.width = px.width;
    rep.height = px.height;
    rep.bitsPerSample = 8;
    rep.samplesPerPixel = 4;
    rep.bytesPerRow = px.width * 4;
    rep.data = px.rgba;
    return rep;
}

namespace QVReconnectView {

std::optional<int64_t> placeholderPixels(const QVBitmapRep& rep) {
    if (rep.bitsPerSample != 8 || rep.planar || rep.samplesPerPixel < 3) return std::nullopt;
    if (rep.width < 0 || rep.height < 0 || rep.bytesPerRow < rep.width * rep.samplesPerPixel) return std::nullopt;
    if (rep.data.size() < size_t(rep.bytesPerRow) * size_t(rep.height)) return std::nullopt;
    int64_t yellow = 0, red = 0;
    for (int y = 0; y < rep.height; ++y) {
        const uint8_t* row = rep.data.data() + size_t(y) * size_t(rep.bytesPerRow);
        for (int x = 0; x < rep.width; ++x) {
            const uint8_t* p = row + size_t(x) * size_t(rep.samplesPerPixel);
            if (p[0] == 255 && p[1] == 204 && p[2] == 0) ++yellow;
            else if (p[0] == 255 && p[1] == 56 && p[2] == 60) ++red;
        }
    }
    return yellow >= 500 && red >= 100 ? yellow + red : 0;
}

} // namespace QVReconnectView

} // namespace orv
