#pragma once
// The wizard's root view: the summary or the checklist, one page per
// permission and the done page, with a footer holding a Back link. It
// re-reads the grants every second (and on activation), notices rows that
// are on in System Settings but not honoured, relaunches once per
// permission when a listen denial it saw has lifted, and rewrites the grant
// record when a reading changes. Main thread only.
// No file of `app` fills its hook: `relaunchForTests` is a test seam
// (`tests/wizard/WizardRootTest.cpp`).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/wizard/PermissionScreen.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"
#include "Orvelline/wizard/WizardStyle.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

class QVPermissionWizardView : public WizardPageView {
public:
    static constexpr double checklistWidth = 580;
    static constexpr double pageWidth = 620;
    static constexpr double minHeight = 560;
    static constexpr double tickSeconds = 1;
    static constexpr double fastRefreshSeconds = 0.25;
    static constexpr double returnCheckDelay = 0.3;

    // The height the checklist page needs for `count` rows under `subtitle`
    // with those benefit texts, measured with the system font; rows grow
    // with their text while `QVChecklistFit::growRows` is on.
    static double checklistHeight(int count, const std::optional<std::string>& subtitle,
                                  const std::vector<std::string>& benefits);

    using Readings = std::map<std::string, bool>;

    // Test overrides, the still-capture layout and the style.
    struct Options {
        std::optional<int> initialStep;
        std::optional<Readings> forcedGrants;
        bool forcedDidAsk = false;
        std::optional<std::set<std::string>> forcedTickedDead;
        bool forcedRelaunched = false;
        bool forcedLegacyNotice = false;
        bool flattenForCapture = false;
        std::optional<QVWizardStyle> style; // absent: QVWizardStyle::current()
        // Back after the wizard's own restart: the stepper goes on at the
        // first permission not yet on.
        bool resumeSetup = false;
        std::optional<std::string> forcedInSettings;
        std::optional<bool> dark;           // absent: the view's appearance
    };

    QVPermissionWizardView(QVWizardBrand brand, QVWizardProduct product, std::vector<QVPermission> permissions,
                           std::function<void()> onClose, Options options);
    ~QVPermissionWizardView() override;

    // Comes on screen: the initial step, the first refresh, the 1 s ticker
    // and the activation observer. Once.
    void appear();

    // Hooks to the window: sizing on a step change (1).
    std::function<void(bool checklist)> fitWindow;
    std::function<void(int step, int count)> resizeWindow;

    QVWizardStyle style() const { return style_; }
    int step() const { return step_; }
    void setStep(int step);
    const Readings& granted() const { return granted_; }
    const Readings& tickedDead() const { return tickedDead_; }
    const std::optional<std::string>& inSettingsID() const { return inSettingsID_; }
    // Read on in this process, but switched off in System Settings since:
    // macOS reads the grant once per process, so only a relaunch shows it.
    const std::set<std::string>& revokedUnseen() const { return revokedUnseen_; }
    void setInSettingsID(std::optional<std::string> id);
    bool sawListenDeny() const { return sawListenDeny_; }
    // The permission page on screen, if any.
    std::shared_ptr<PermissionScreen> page() const { return page_; }

    int firstOutstanding() const;
    void advance();
    void back();
    bool showsBack() const;
    bool footerShown() const;
    double dividerOpacity() const;
    // The stack's minimum size for the page on screen.
    platform::Size minimumSize() const;

    // One refresh pass.
    void refresh();
    bool fastRefreshRunning() const { return fastTimer_.has_value(); }

    // The node tree for the current state (drawn again on every change).
    WizardNodePtr body() const;
    void render();
    void layout() override;

    // Checklist row frames (top-left, this view's coordinates) at the last layout.
    const std::map<std::string, platform::Rect>& rowFrames() const { return rowFrames_; }
    // The act a row's button runs (the checklist, the demo).
    void actOn(const std::string& id) { act(id); }

    // Tests: the relaunch in place of the successor (answers whether it started).
    static inline std::function<bool(bool background)> relaunchForTests;

private:
    bool isDark() const;
    void syncPage();
    void syncFastRefresh();
    void stepChanged();
    WizardNodePtr content(const QVResolvedBrand& brand, bool dark) const;
    WizardNodePtr footer(const QVResolvedBrand& brand) const;
    void act(const std::string& id);
    void checklistAct(const QVPermission& permission);
    void syncRowFrames();
    // Back in the app: the row stops waiting once the helper shown for it closed.
    void returnCheck();
    void demoAct(const std::string& id);
    // A person changed a grant: a permission that reads off here but on in
    // a fresh copy (Screen Recording reaches only later processes) restarts
    // the app, or its row offers "Quit and Reopen" when a restart is out.
    void grantNoticed();
    void freshAnswered(const std::optional<Readings>& answer);

    QVWizardBrand brand_;
    QVWizardProduct product_;
    std::vector<QVPermission> permissions_;
    std::function<void()> onClose_;
    Options options_;
    QVWizardStyle style_;

    int step_ = -1;
    Readings granted_;
    Readings tickedDead_;
    std::optional<std::string> inSettingsID_;
    std::map<std::string, platform::Rect> rowFrames_;
    bool sawListenDeny_ = false;
    std::shared_ptr<PermissionScreen> page_;

    bool appeared_ = false;
    bool rendered_ = false;
    platform::Size laidOutSize_;
    std::optional<platform::TimerId> ticker_;
    std::optional<platform::TimerId> fastTimer_;
    platform::ObserverToken activeObserver_;
    platform::ObserverToken demoObserver_;
    platform::ObserverToken privacyObserver_;
    bool freshInFlight_ = false;
    bool freshAgain_ = false;
    // Held by a fresh copy, unseen here, and no quiet restart left for them.
    std::set<std::string> heldUnseen_;
    std::set<std::string> revokedUnseen_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orv
