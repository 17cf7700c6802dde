#pragma once
// The updater as the person meets it: whether an install must wait because
// the person is working, the update card and the toast, and "Check for
// Updates…" with "Software Update" in the application menu. Main thread,
// except the in-use readings, which any thread may ask.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/Value.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {
class MenuItem;
class View;
} // namespace platform::ui

namespace orv {

namespace QVUpdateExperience {

inline constexpr const char* kCardShownVersion = "qv.update.cardShownVersion";
inline constexpr double idleRelease = 900;         // s without input: free to install
inline constexpr double idleReleaseWatched = 3600; // the same while a display is held awake

// Wires the hooks, observers, the 30 s refresh and the menu, once; later
// calls change nothing.
void adopt(const std::optional<std::string>& appName, const std::optional<std::string>& notesURL,
           const std::optional<platform::Color>& accent, std::function<bool()> inUse, bool addMenu = true);
bool adopted();
std::string appName();
std::optional<std::string> notesURL();
platform::Color accent();

// Whether an install must wait now (any thread).
bool isInUse();
bool stillInUse(bool inUse, double idleSeconds, bool watched = false);
double secondsSinceInput();
bool displayHeldAwake();
// Counts of the power-assertion status; none: the status could not be read.
bool heldAwake(const std::optional<platform::ValueDict>& status);
void refreshInUse();

bool shouldPresent(const std::string& version, bool pending, bool showing, const std::optional<std::string>& lastShown,
                   bool critical, bool devPreview);
void presentCard(const std::string& version, bool devPreview = false, bool relaunchOnly = false);
void dismissCard();
std::shared_ptr<platform::ui::Window> cardWindow();

void ensureMenu();
std::vector<std::shared_ptr<platform::ui::MenuItem>> menuItems(const std::optional<std::string>& appName);
std::string bundleName();

// The update experience's own checks; one sentence per failure. Main thread.
std::vector<std::string> selftest();

namespace testing {
// The idle seconds and held-awake reading that replace the live ones.
void setReading(std::optional<std::pair<double, bool>> reading);
void setSnapshot(bool inUse);
bool snapshot();
// Back to a process that never adopted (observers and timer removed).
void reset();
} // namespace testing

} // namespace QVUpdateExperience

// ---- The card and the toast's parts

// Darkened in 4 % steps towards black until white text on it reaches 4.6:1
// (at most 40 steps); a colour without an sRGB form comes back unchanged.
platform::Color legible(const platform::Color& fill);
namespace QVUpdateInk {
// White at 0.68 in dark appearance, black at 0.66 in light.
const platform::Color& secondary();
} // namespace QVUpdateInk

// The panel that carries the card: Command-W and Escape run `onDismiss`
// once, then close as any panel does.
class QVUpdateCardPanel : public platform::ui::Panel {
public:
    explicit QVUpdateCardPanel(platform::Rect contentRect, unsigned styleMask);
    std::function<void()> onDismiss;
    void performClose();
    void cancelOperation();
    bool validatesAction(const std::string& action) const override;
    bool performAction(const std::string& action) override;

private:
    void dismissOnce();
};

struct QVUpdateCardContent {
    std::string appName, version;
    platform::Color accent = platform::Color::controlAccent();
    std::optional<std::string> notes;   // the pending update's, else the default sentence
    std::optional<std::string> linkURL; // "See what's new"
    bool critical = false;              // no Later
    std::function<void()> onLater, onUpdateNow;
};
// The 380 pt card view.
std::shared_ptr<platform::ui::View> makeUpdateCard(const QVUpdateCardContent& content);

namespace QVUpdateToastPanel {
// Puts up the toast (dropped while one shows); any thread.
void show(const std::string& appName, const std::string& version, const std::optional<std::string>& notesURL);
// A fresh 4 s countdown.
void scheduleDismiss();
void dismiss();
std::shared_ptr<platform::ui::Panel> panel();
// The toast's own view, for a pointer resting on it.
void hover(bool inside);
} // namespace QVUpdateToastPanel

} // namespace orv
