#pragma once
// The Help menu, the "Check for Updates…" item with its status line, and the
// "Software Update" submenu of the updater's switches. Main thread only.
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Menu;
class MenuItem;
} // namespace platform::ui

namespace orv {

namespace QVStandard {

// A new menu titled "Help": the product's help (a website or a help book),
// "What's New", the website, "Contact Support…", then the update items.
// Each address given replaces the one the controller kept.
std::shared_ptr<platform::ui::Menu> helpMenu(const std::string& appName, const std::optional<std::string>& website,
                                             const std::optional<std::string>& supportEmail,
                                             const std::optional<std::string>& releaseNotes);
// "Check for Updates…" and the status line (remembered as the live one).
void appendUpdateItems(platform::ui::Menu& menu);
// "Software Update" with its five switches; checkmarks as stored, refreshed
// each time it opens.
std::shared_ptr<platform::ui::MenuItem> updateSubmenu(const std::string& appName);

} // namespace QVStandard

// The target of every item above. Made on first use and never released.
class QVMenuController {
public:
    static QVMenuController& shared();

    std::optional<std::string> websiteURL;
    std::optional<std::string> releaseNotesURL;
    std::optional<std::string> supportEmail;
    std::string appName;
    std::weak_ptr<platform::ui::MenuItem> statusMenuItem;

    // "Update v2.1 ready: …", "Updates: automatic" or "Updates: manual (…)".
    std::string statusLine() const;
    // Checkmarks of a menu titled "Software Update" from the stored switches.
    void menuNeedsUpdate(platform::ui::Menu& menu) const;

    void checkNow();
    void updToggleMaster();
    void updToggleCheck();
    void updToggleDownload();
    void updToggleInstall();
    void updToggleSilent();
    void openHelp();
    void openReleaseNotes();
    void openWebsite();
    void contactSupport();
    // The support mail's address ("mailto:…?subject=…"); absent without one.
    std::optional<std::string> supportMailAddress() const;

    // Puts the status line's link in front of the updater's status hook
    // (done once when the controller is made).
    void wrapStatusHook();

    // Action names of the items, as the menu shows them to validation.
    static constexpr const char* toggleMaster = "updToggleMaster:";
    static constexpr const char* toggleCheck = "updToggleCheck:";
    static constexpr const char* toggleDownload = "updToggleDownload:";
    static constexpr const char* toggleInstall = "updToggleInstall:";
    static constexpr const char* toggleSilent = "updToggleSilent:";

private:
    QVMenuController();
};

} // namespace orv
