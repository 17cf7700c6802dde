#pragma once
// The wizard's page for one permission: what it is for and what it never
// allows, how to switch it on, and, once the person opened System Settings,
// a live status that asks a freshly started copy every 3 s whether macOS
// already granted it (and restarts quietly when it did). A row that is on
// in System Settings but not honoured turns the page into a repair guide
// with one relaunch.
//
// The page keeps its own state (asked, waiting seconds, restarting); the
// host makes a new page for each permission, so nothing carries over from
// one permission to the next. Main thread only.
// No file of `app` fills its hooks: `twinNamesForTests`, `ownNamesForTests`
// and `relaunchForTests` are test seams (`tests/wizard/WizardRootTest.cpp`).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

class PermissionScreen : public std::enable_shared_from_this<PermissionScreen> {
public:
    // Test overrides and the still-capture layout.
    struct Flags {
        bool forcedDidAsk = false;
        bool forcedRelaunched = false;
        bool forcedLegacyNotice = false;
        bool flattenForCapture = false;
    };

    static constexpr const char* quitAndReopenURL = "qv-wizard://quit-and-reopen";
    static constexpr double freshEvery = 3;
    static constexpr int twinSuffixAfter = 25;
    static constexpr int staleHintAfter = 45;

    PermissionScreen(QVWizardProduct product, QVPermission permission, int index, int total, Flags flags);
    ~PermissionScreen();
    PermissionScreen(const PermissionScreen&) = delete;
    PermissionScreen& operator=(const PermissionScreen&) = delete;

    std::function<void()> onSkip;
    std::function<void()> onContinue;
    // The page's own state changed: the host draws it again.
    std::function<void()> onChange;

    // The host's live readings; starts or stops the wait ticker.
    void update(bool isGranted, bool isTickedDead);

    const QVPermission& permission() const { return permission_; }
    int index() const { return index_; }
    bool isGranted() const { return granted_; }
    bool isTickedDead() const { return tickedDead_; }

    // State.
    bool didAskState() const { return didAsk_; }
    int waitedSeconds() const { return waited_; }
    bool restarting() const { return restarting_; }
    bool freshInFlight() const { return freshInFlight_; }
    bool relaunchFailed() const { return relaunchFailed_; }

    // Derived.
    bool relaunchMark() const;
    bool isWaiting() const;
    bool waitTickerRunning() const { return waitTimer_.has_value(); }
    bool legacyNoticeDue() const;
    bool staleRowHintDue() const;
    // The rule: waiting 45 s or more for a grant it asked for itself, not
    // ticked but dead and not restarting.
    static bool staleRowHintDue(bool waiting, bool forcedDidAsk, bool tickedDead, bool restarting, int waited);
    std::string stepLine() const;
    // Whether the actions end with the drag guide.
    bool dragGuideShown() const;
    std::string primaryLabel() const;
    std::string primaryAccessibilityLabel() const;
    std::string skipLabel() const;
    std::optional<std::string> settingsRestartLine() const;
    std::string waitLine() const;
    // The wait line and whether the "Quit and Reopen" link follows it.
    struct WaitingStatus {
        std::string line;
        bool link = false;
        std::string string() const { return link ? line + " Quit and Reopen." : line; }
    };
    WaitingStatus waitingStatus() const;
    // The status area's text when it is not the waiting status.
    std::optional<std::string> plainStatus() const;
    std::optional<std::string> rowsHeading() const;
    std::string legacyNoticeText() const;
    std::vector<std::string> repairTexts() const;
    // The primary button's width: it keeps it across asking, waiting and granted.
    double buttonWidth() const;
    static std::string couldNotRestartLine(const std::string& productName);

    // Actions.
    void primaryAction();
    // A link of the status text; true when the page handled it.
    bool openLink(const std::string& url);
    // One second of waiting (the wait ticker).
    void waitTick();
    void checkFreshProcess();

    WizardNodePtr body(const QVResolvedBrand& brand, bool dark) const;

    // Tests: what the twin texts read (absent: the installed copies).
    static inline std::function<std::vector<std::string>(const std::string& differingFrom)> twinNamesForTests;
    static inline std::function<std::vector<std::string>()> ownNamesForTests;
    // Tests: the relaunch instead of the successor (answers whether it started).
    static inline std::function<bool(bool background)> relaunchForTests;

private:
    void changed();
    void syncWaitTicker();
    bool relaunch();
    std::vector<std::string> twins() const;
    std::vector<std::string> ownNames() const;
    std::optional<std::string> plus() const;
    WizardNodePtr primaryButton(const QVResolvedBrand& brand) const;
    WizardNodePtr statusArea(const QVResolvedBrand& brand) const;

    QVWizardProduct product_;
    QVPermission permission_;
    int index_;
    int total_;
    Flags flags_;
    bool granted_ = false;
    bool seen_ = false; // the first reading came (a grant then is no change)
    bool tickedDead_ = false;
    bool didAsk_ = false;
    int waited_ = 0;
    bool restarting_ = false;
    bool freshInFlight_ = false;
    bool relaunchFailed_ = false;
    std::optional<platform::TimerId> waitTimer_;
};

} // namespace orv
