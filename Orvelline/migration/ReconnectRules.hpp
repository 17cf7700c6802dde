#pragma once
// The reconnect page's rules: its rows and their statuses, the page order
// (which trigger moves the page where), the model a page is drawn from,
// the Done button's label colour and the check for placeholder pixels in a
// rendered page. Pure, except the rows' own checks and actions.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "platform/graphics/Color.hpp"

namespace platform {
class Bitmap;
}
namespace platform::ui {
class View;
}

namespace orv {

struct QVReconnectStatus {
    enum class Kind { connected, needsAction, checking };
    Kind kind = Kind::checking;
    std::optional<std::string> label;

    static QVReconnectStatus connected(std::string label) { return {Kind::connected, std::move(label)}; }
    static QVReconnectStatus needsAction(std::optional<std::string> label = std::nullopt) {
        return {Kind::needsAction, std::move(label)};
    }
    static QVReconnectStatus checking() { return {Kind::checking, std::nullopt}; }
    bool isConnected() const { return kind == Kind::connected; }
    friend bool operator==(const QVReconnectStatus& a, const QVReconnectStatus& b) {
        return a.kind == b.kind && (a.kind == Kind::checking || a.label == b.label);
    }
};

struct QVReconnectProduct {
    std::string name; // shown to the person
    std::string slug; // file paths and the fingerprint
};

struct QVReconnectItem {
    using Icon = std::function<std::shared_ptr<platform::ui::View>(bool dark)>;
    std::string id;
    std::string title;
    std::string systemImage;
    Icon icon;
    std::string actionLabel;
    bool isOptional = false;
    std::optional<std::string> group;
    std::function<std::string(const QVReconnectStatus&)> labelFor;
    // Main thread; each read is quick (a probe, a stored value).
    std::function<QVReconnectStatus()> check;
    std::function<void()> action;

    // The row of one declared permission: "permission-" + id, "Allow", the
    // live probe, the request (else the System Settings pane).
    static QVReconnectItem permission(const QVPermission& permission);
    // The symbol for a permission's System Settings address; "lock.shield"
    // when no fragment matches.
    static std::string symbol(const std::string& url);
    // The rows of every permission the permission wizard is configured with.
    static std::vector<QVReconnectItem> permissionsFromWizard();
};

enum class QVReconnectPage { none, checking, held, shown, closed };
const char* name(QVReconnectPage page);

struct QVReconnectTrigger {
    enum class Kind { launch, appBecameActive, personOpenedMenu, closed, wokeRowsRead };
    Kind kind = Kind::closed;
    bool cameUpQuiet = false;
    bool appIsActive = false;
    std::optional<double> personAskedSecondsAgo;

    static QVReconnectTrigger launch(bool cameUpQuiet, bool appIsActive, std::optional<double> askedSecondsAgo) {
        return {Kind::launch, cameUpQuiet, appIsActive, askedSecondsAgo};
    }
    static QVReconnectTrigger appBecameActive() { return {Kind::appBecameActive}; }
    static QVReconnectTrigger personOpenedMenu() { return {Kind::personOpenedMenu}; }
    static QVReconnectTrigger closed() { return {Kind::closed}; }
    static QVReconnectTrigger wokeRowsRead() { return {Kind::wokeRowsRead}; }
    friend bool operator==(const QVReconnectTrigger& a, const QVReconnectTrigger& b) {
        if (a.kind != b.kind) return false;
        return a.kind != Kind::launch || (a.cameUpQuiet == b.cameUpQuiet && a.appIsActive == b.appIsActive &&
                                          a.personAskedSecondsAgo == b.personAskedSecondsAgo);
    }
};

struct QVReconnectAction {
    enum class Kind { show, nothing, hold, closeOut, noteAsk };
    Kind kind = Kind::nothing;
    bool focus = false; // show only

    static QVReconnectAction show(bool focus) { return {Kind::show, focus}; }
    static QVReconnectAction nothing() { return {Kind::nothing}; }
    static QVReconnectAction hold() { return {Kind::hold}; }
    static QVReconnectAction closeOut() { return {Kind::closeOut}; }
    static QVReconnectAction noteAsk() { return {Kind::noteAsk}; }
    friend bool operator==(const QVReconnectAction& a, const QVReconnectAction& b) {
        return a.kind == b.kind && (a.kind != Kind::show || a.focus == b.focus);
    }
};

// A request younger than this shows the page with focus.
inline constexpr double reconnectFocusWindow = 2.0;

// The page order: a pure function; anything it does not list keeps the
// page and does nothing.
std::pair<QVReconnectPage, QVReconnectAction> reconnectNext(QVReconnectPage page, const QVReconnectTrigger& trigger,
                                                            bool allConnected);

// The stored labels with the given ones merged in; a row in both takes the
// given label.
std::map<std::string, std::string> mergeLastConnected(std::map<std::string, std::string> stored,
                                                      const std::map<std::string, std::string>& given);

// What one page is drawn from. `changed` runs after any status or acting set
// changes (the view redraws).
class QVReconnectModel {
public:
    QVReconnectModel(QVReconnectProduct product, std::vector<QVReconnectItem> items,
                     std::optional<std::string> movedFrom, std::map<std::string, std::string> lastConnected);

    const QVReconnectProduct& product() const { return product_; }
    const std::vector<QVReconnectItem>& items() const { return items_; }
    const std::optional<std::string>& movedFrom() const { return movedFrom_; }
    const std::map<std::string, QVReconnectStatus>& statuses() const { return statuses_; }
    const std::set<std::string>& acting() const { return acting_; }
    const std::map<std::string, std::string>& lastConnected() const { return lastConnected_; }
    QVReconnectStatus status(const std::string& id) const;

    // Every row that is not optional reads connected.
    bool allConnected() const;
    // Stores a reading; a connected reading with a label becomes the row's
    // last-connected label. True when anything changed.
    bool setStatus(const std::string& id, const QVReconnectStatus& status);
    void setActing(const std::string& id, bool on);
    // Runs every row's check and stores the readings; true when any changed.
    bool readRows();

    std::function<void()> changed;

private:
    QVReconnectProduct product_;
    std::vector<QVReconnectItem> items_;
    std::optional<std::string> movedFrom_;
    std::map<std::string, std::string> lastConnected_;
    std::map<std::string, QVReconnectStatus> statuses_;
    std::set<std::string> acting_;
};

// The Done button's label on the accent fill: white when readable, else the
// wizard's ink, else black, at 4.5:1.
namespace QVReconnectContrast {
platform::Color ink();
// The colour in sRGB for the appearance (dark true, light false, none: the
// current one); a colour without an sRGB form comes back unchanged.
platform::Color resolved(const platform::Color& color, std::optional<bool> dark);
// Relative luminance (0.04045 threshold); none without an sRGB form.
std::optional<double> luminance(const platform::Color& color);
double contrast(double a, double b);
platform::Color label(const platform::Color& fill, std::optional<bool> dark);
// The ratio the chosen label reaches; 0 when a luminance is missing.
double achieved(const platform::Color& fill, std::optional<bool> dark);
} // namespace QVReconnectContrast

// A bitmap's pixel layout as the check reads it.
struct QVBitmapRep {
    int width = 0, height = 0;
    int bitsPerSample = 8;
    int samplesPerPixel = 4;
    bool planar = false;
    int bytesPerRow = 0;
    std::vector<uint8_t> data;
    // The platform's bitmaps: RGBA, 8 bits a sample, rows from the top.
    static QVBitmapRep of(const platform::Bitmap& bitmap);
};

namespace QVReconnectView {
// The count of placeholder pixels (the renderer's yellow and red) when there
// are at least 500 yellow and 100 red, else 0; none for a layout not measured.
std::optional<int64_t> placeholderPixels(const QVBitmapRep& rep);
} // namespace QVReconnectView

} // namespace orv
