#include "Orvelline/wizard/PermissionScreen.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Orvelline/permissions/BundleTwins.hpp"
#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/permissions/FreshCopy.hpp"
#include "Orvelline/wizard/LegacyIdentityRepair.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/StaleRestarts.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "Orvelline/wizard/WizardCommon.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Font;
using platform::FontWeight;

namespace {

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

WizardNodePtr symbolNode(const std::string& name, double size, const platform::Color& color, double down = 0) {
    platform::symbols::Configuration c;
    c.pointSize = size;
    c.paletteColor = color;
    auto image = platform::symbols::symbol(name, c);
    const platform::Size s = image ? image->size() : platform::Size{size, size};
    return WizardNode::item(s,
                            [image]() -> std::shared_ptr<platform::ui::View> {
                                auto v = std::make_shared<platform::ui::ImageView>();
                                if (image) v->setImage(*image);
                                v->setAccessibilityHidden(true);
                                return v;
                            })
        ->padding({down, 0, 0, 0});
}

WizardNodePtr text(const std::string& s, double size, const platform::Color& color,
                   FontWeight weight = FontWeight::Regular) {
    return WizardNode::text(s, Font::system(size, weight), color);
}

// The callout card: padded 13, a faint accent fill and an accent line inside.
WizardNodePtr card(const QVResolvedBrand& brand, WizardNodePtr content) {
    return content->padding(WizardEdges::all(13))
        ->fillWidth(WizardAlign::start)
        ->background(wizardOpacity(brand.accent, 0.06), 9, wizardOpacity(brand.accentText, 0.55));
}

// A fixed vertical space in a column.
WizardNodePtr gap(double height) { return WizardNode::item({0, height}, {}); }

WizardNodePtr repairStep(const QVResolvedBrand& brand, int n, const std::string& t) {
    return WizardNode::row(8, WizardAlign::start,
                           {text(std::to_string(n) + ".", 12.5, brand.accentText, FontWeight::Semibold),
                            text(t, 12.5, brand.ink)});
}

std::string bundlePath() { return platform::host::bundlePath().value_or(""); }

// The primary button: the waiting arc before the label while waiting.
class PrimaryButton : public WizardButton {
public:
    using WizardButton::WizardButton;
};

} // namespace

PermissionScreen::PermissionScreen(QVWizardProduct product, QVPermission permission, int index, int total, Flags flags)
    : product_(std::move(product)), permission_(std::move(permission)), index_(index), total_(total), flags_(flags) {
    syncWaitTicker();
}

PermissionScreen::~PermissionScreen() {
    if (waitTimer_) platform::MainLoop::cancel(*waitTimer_);
    // The page goes away: the helper shown for it goes too.
    QVDragCompanion::shared().hide(permission_.id);
}

void PermissionScreen::changed() {
    syncWaitTicker();
    if (onChange) onChange();
}

void PermissionScreen::update(bool isGranted, bool isTickedDead) {
    if (isGranted && !granted_ && seen_) QVDragCompanion::shared().confirm(permission_.id);
    seen_ = true;
    granted_ = isGranted;
    tickedDead_ = isTickedDead;
    syncWaitTicker();
}

// The ticker runs while the status area shows its waiting branch.
void PermissionScreen::syncWaitTicker() {
    const bool waitingBranch = !granted_ && (didAsk_ || flags_.forcedDidAsk || tickedDead_);
    if (waitingBranch && !waitTimer_) {
        waitTimer_ = platform::MainLoop::repeating(1.0, [this] { waitTick(); }, platform::TimerModes::Common);
    } else if (!waitingBranch && waitTimer_) {
        platform::MainLoop::cancel(*waitTimer_);
        waitTimer_.reset();
    }
}

bool PermissionScreen::relaunchMark() const {
    return QVPermissionWizard::qvStore()
        .getBool(QVPermissionWizard::relaunchTriedPrefix + permission_.id)
        .value_or(false);
}

bool PermissionScreen::isWaiting() const {
    if (!(didAsk_ || flags_.forcedDidAsk) || granted_) return false;
    if (!tickedDead_ || flags_.forcedRelaunched) return true;
    return relaunchMark();
}

bool PermissionScreen::legacyNoticeDue() const {
    if (granted_) return false;
    const auto service = QVLegacyIdentityRepair::tccService(permission_.settingsURL);
    if (!service) return false;
    return flags_.forcedLegacyNotice || QVLegacyIdentityRepair::Status::shared().clearedServices.count(*service) > 0;
}

bool PermissionScreen::staleRowHintDue() const {
    return staleRowHintDue(isWaiting(), flags_.forcedDidAsk, tickedDead_, restarting_, waited_);
}

bool PermissionScreen::staleRowHintDue(bool waiting, bool forcedDidAsk, bool tickedDead, bool restarting, int waited) {
    return waiting && !forcedDidAsk && !tickedDead && !restarting && waited >= staleHintAfter;
}

// The in-page drag guide: a pane the app must be added to by hand, with no
// picture of the system's own dialog to show instead.
bool PermissionScreen::dragGuideShown() const {
    return !granted_ && !tickedDead_ && !permission_.dialogImageName && permission_.requiresManualDrag;
}

std::string PermissionScreen::stepLine() const {
    return "Step " + std::to_string(index_ + 1) + " of " + std::to_string(total_);
}

std::string PermissionScreen::primaryLabel() const {
    if (granted_) return "Continue";
    if (tickedDead_ && !flags_.forcedRelaunched && !relaunchMark()) return "Relaunch " + product_.name;
    if (didAsk_ || flags_.forcedDidAsk) return "Waiting for macOS";
    return "Open " + permission_.paneTitle() + " Settings";
}

std::string PermissionScreen::primaryAccessibilityLabel() const {
    if (isWaiting())
        return "Waiting for macOS to switch on " + permission_.title + ". Press to open System Settings again.";
    return primaryLabel();
}

std::string PermissionScreen::skipLabel() const { return permission_.isOptional ? "Skip" : "Skip for now"; }

std::optional<std::string> PermissionScreen::settingsRestartLine() const {
    static const std::string stillOpen =
        "System Settings is still open from before, so it points at the old copy. Opening it quits it in the "
        "background and reopens it at this list; nothing else on your screen is touched.";
    const bool asked = didAsk_ || flags_.forcedDidAsk;
    if (flags_.forcedLegacyNotice) return stillOpen;
    if (!asked && QVSystemSettingsRefresh::wouldQuitNow(product_)) return stillOpen;
    if (asked && QVSystemSettingsRefresh::Status::shared().restartedAt)
        return "System Settings was restarted in the background so it lists this copy; nothing else on your "
               "screen was touched.";
    return std::nullopt;
}

std::vector<std::string> PermissionScreen::twins() const {
    return twinNamesForTests ? twinNamesForTests(product_.name) : QVBundleTwins::names(product_.name);
}

std::vector<std::string> PermissionScreen::ownNames() const {
    if (ownNamesForTests) return ownNamesForTests();
    const auto bundle = platform::host::bundlePath();
    return bundle ? QVBundleTwins::listedNames(*bundle) : std::vector<std::string>{};
}

std::optional<std::string> PermissionScreen::plus() const {
    // Outside a bundle there is nothing to pick in the "+" panel.
    const std::string bundle = bundlePath();
    if (bundle.empty()) return std::nullopt;
    return QVPermissionWizard::plusLine(permission_, bundle);
}

std::string PermissionScreen::waitLine() const {
    const std::string& name = product_.name;
    if (restarting_) return "macOS has switched it on. Restarting " + name + " so it can see that.";
    if (tickedDead_)
        return "The repair above is the path here. This screen keeps checking, and the moment the grant really "
               "works it turns green.";
    const auto plusLine = plus();
    const auto t = twins();
    if (!t.empty()) {
        const std::string& twin = t.front();
        bool own = false;
        for (const auto& n : ownNames()) own = own || lowered(n) == lowered(twin);
        std::string line = own ? "Switch on " + name + " in the list that just opened. Some lists show it as \u201C" +
                                     twin + "\u201D."
                               : "Switch on " + name + " in the list that just opened. It may be listed as \u201C" +
                                     twin + "\u201D, the name of another copy of this app on this Mac. Look for "
                                            "that row too.";
        if (plusLine) line += " " + *plusLine;
        if (waited_ >= twinSuffixAfter) line += " Already on? macOS is reporting it only to a newly launched copy:";
        return line;
    }
    return "Switch on " + name + " in the list that just opened. " + (plusLine ? *plusLine + " " : "") +
           "This screen moves on by itself. Still waiting after a minute?";
}

PermissionScreen::WaitingStatus PermissionScreen::waitingStatus() const {
    const bool offersRelaunch = tickedDead_ && !flags_.forcedRelaunched && !relaunchMark();
    return {waitLine(), !restarting_ && !offersRelaunch};
}

std::string PermissionScreen::couldNotRestartLine(const std::string& productName) {
    return productName + " could not restart itself. Quit it and open it again.";
}

std::optional<std::string> PermissionScreen::plainStatus() const {
    if (granted_) return permission_.title + " is on.";
    if (didAsk_ || flags_.forcedDidAsk || tickedDead_) return std::nullopt;
    if (permission_.costOfSkipping) return *permission_.costOfSkipping;
    return "Opens System Settings at the " + permission_.title + " list.";
}

std::optional<std::string> PermissionScreen::rowsHeading() const {
    const auto& rows = permission_.rowsToTick;
    if (rows.empty() || (rows.size() == 1 && rows.front() == product_.name)) return std::nullopt;
    const size_t n = rows.size();
    if (n == 1) return "Turn on this entry:";
    if (permission_.rowsAreAllRequired) {
        const std::string x = n == 2 ? "both" : "all " + std::to_string(n);
        const std::string y = n == 2 ? "both" : "all of them";
        return "Turn on " + x + " of these entries. macOS treats them as separate apps, and " + product_.name +
               " only works when " + y + " are on:";
    }
    return "Turn on each one you want. macOS asks per app, so turning on one does not turn on the others:";
}

std::string PermissionScreen::legacyNoticeText() const {
    std::string s = "Old copies of " + product_.name + " were holding this permission; they are cleared. Turn on " +
                    product_.bundleDisplayName() + " once more.";
    if (auto p = plus()) s += " " + *p;
    if (auto r = settingsRestartLine()) s += " " + *r;
    return s;
}

std::vector<std::string> PermissionScreen::repairTexts() const {
    const std::string& name = product_.name;
    if (!flags_.forcedRelaunched && !relaunchMark())
        return {"System Settings already lists " + name +
                " as on, yet macOS is not honoring that grant for this copy of the app. A grant takes effect at the "
                "app's next launch, so start with a relaunch. " +
                name + " comes straight back, and this window reopens if there is anything left to do."};
    // The second step names the button as it reads at that moment.
    const std::string button = didAsk_ || flags_.forcedDidAsk ? std::string("Waiting for macOS")
                                                              : "Open " + permission_.paneTitle() + " Settings";
    return {"A relaunch did not fix it, so the row that is on almost certainly belongs to an older copy of " + name +
                ". macOS ties each grant to the exact app that asked, and a moved or updated copy inherits nothing. "
                "Repair it in the pane:",
            "Turn the " + name + " row off, and remove it with the minus button if one is shown.",
            "Click " + button + ": macOS adds this copy to the list.",
            "Turn the new row on, then relaunch " + name + " once more."};
}

double PermissionScreen::buttonWidth() const {
    const Font font = Font::system(13.5, FontWeight::Semibold);
    double w = 0;
    for (const std::string& s :
         {"Open " + permission_.paneTitle() + " Settings", std::string("Waiting for macOS"), std::string("Continue")})
        w = std::max(w, platform::text::width(s, font));
    const double label = std::max(std::ceil(w) + 26, platform::text::width(primaryLabel(), font));
    return std::max(230.0, label + 44);
}

bool PermissionScreen::relaunch() {
    const bool started =
        relaunchForTests ? relaunchForTests(false) : QVPermissionWizard::relaunchApp(false);
    if (!started) {
        relaunchFailed_ = true;
        changed();
    }
    return started;
}

void PermissionScreen::primaryAction() {
    if (granted_) {
        if (onContinue) onContinue();
        return;
    }
    if (tickedDead_ && !flags_.forcedRelaunched && !relaunchMark()) {
        QVPermissionWizard::qvStore().set(QVPermissionWizard::relaunchTriedPrefix + permission_.id,
                                          platform::Value(true));
        relaunch();
        changed();
        return;
    }
    didAsk_ = true;
    if (!permission_.routesToInputMonitoring() && permission_.request) permission_.request();
    const QVPermission permission = permission_;
    QVSystemSettingsRefresh::open(permission_.openURL(), product_, [permission] {
        QVPermissionWizard::stepAsideForSettings(QVPermissionWizard::stepAsideTries);
        if (QVDragCompanion::isDragCapable(permission)) {
            QVPermissionWizard::showDragCompanion(permission, QVDragCompanion::Mode::manualAdd);
        } else if (permission.requiresManualDrag) {
            if (auto bundle = platform::host::bundlePath()) (void)platform::ui::feedback::openURL("file://" + *bundle);
        }
    });
    changed();
}

bool PermissionScreen::openLink(const std::string& url) {
    if (url != quitAndReopenURL) return false;
    relaunch();
    return true;
}

void PermissionScreen::waitTick() {
    if (!(didAsk_ || flags_.forcedDidAsk)) return;
    ++waited_;
    checkFreshProcess();
    if (onChange) onChange();
}

void PermissionScreen::checkFreshProcess() {
    if (flags_.forcedDidAsk || restarting_ || freshInFlight_ || waited_ < freshEvery ||
        waited_ % int(freshEvery) != 0 || !QVPermissionWizard::freshProcessGrants)
        return;
    freshInFlight_ = true;
    auto hook = QVPermissionWizard::freshProcessGrants;
    std::weak_ptr<PermissionScreen> weak = weak_from_this();
    platform::dispatchGlobal(platform::QoS::UserInitiated, [hook, weak] {
        auto answer = hook();
        platform::MainLoop::post([weak, answer = std::move(answer)] {
            auto self = weak.lock();
            if (!self) return;
            self->freshInFlight_ = false;
            if (self->granted_ || !answer || answer->empty()) return;
            const auto it = answer->find(self->permission_.id);
            if (it == answer->end() || !it->second) return;
            self->restarting_ = true;
            self->changed();
            if (!QVPermissionWizard::restartOrPresent({self->permission_.id}, answer, false)) {
                self->restarting_ = false;
                self->changed();
            }
        });
    });
}

WizardNodePtr PermissionScreen::primaryButton(const QVResolvedBrand& brand) const {
    const double width = buttonWidth();
    const std::string title = primaryLabel();
    const std::string axLabel = primaryAccessibilityLabel();
    const bool waiting = isWaiting();
    const platform::Color ink = brand.onAccent, fill = brand.accent;
    std::weak_ptr<PermissionScreen> target = const_cast<PermissionScreen*>(this)->weak_from_this();
    const Font font = Font::system(13.5, FontWeight::Semibold);
    return WizardNode::item({width, 36}, [=]() -> std::shared_ptr<platform::ui::View> {
        auto b = std::make_shared<PrimaryButton>(WizardButton::Look::filled, title, font, ink, fill,
                                                 WizardEdges{9, 22, 9, 22}, 9);
        b->setAccessibilityLabel(axLabel);
        b->action = [target](platform::ui::Control&) {
            // Acting may rebuild the page; the page outlives the click.
            if (auto page = target.lock()) page->primaryAction();
        };
        if (waiting) {
            auto arc = std::make_shared<WaitingArc>(ink);
            const double t = platform::text::width(title, font);
            const double x = std::max(4.0, (width - t) / 2 - 8 - WaitingArc::side);
            arc->setFrame({x, (36 - WaitingArc::side) / 2, WaitingArc::side, WaitingArc::side});
            b->addSubview(arc);
        }
        return b;
    });
}

WizardNodePtr PermissionScreen::statusArea(const QVResolvedBrand& brand) const {
    std::vector<WizardNodePtr> parts;
    if (relaunchFailed_) parts.push_back(text(couldNotRestartLine(product_.name), 12, brand.ink, FontWeight::Medium));
    if (auto plain = plainStatus()) {
        parts.push_back(text(*plain, 12, granted_ ? brand.accentText : brand.inkMuted));
    } else {
        const WaitingStatus status = waitingStatus();
        if (status.link) {
            // One text that wraps as a whole, its link a run inside it.
            platform::TextAttributes plain, link;
            plain.font = Font::system(12);
            plain.color = brand.inkMuted;
            link.font = Font::system(12, FontWeight::Medium);
            link.color = brand.accentText;
            link.underline = true;
            platform::AttributedString line(status.line + " ", plain);
            const size_t start = line.length();
            const std::string title = "Quit and Reopen";
            line.append(title, link).append(".", plain);
            auto self = const_cast<PermissionScreen*>(this)->weak_from_this();
            parts.push_back(WizardNode::text(line)->link({start, title.size(), quitAndReopenURL},
                                                         [self](const std::string& url) {
                                                             if (auto page = self.lock()) page->openLink(url);
                                                         }));
        } else {
            parts.push_back(text(status.line, 12, brand.inkMuted));
        }
    }
    return WizardNode::column(4, WizardAlign::start, parts)->fillWidth(WizardAlign::start)->minFrame(0, 50);
}

WizardNodePtr PermissionScreen::body(const QVResolvedBrand& brand, bool dark) const {
    const std::string& name = product_.name;
    std::vector<WizardNodePtr> page;
    page.push_back(WizardNode::row(0, WizardAlign::center,
                                   {text(stepLine(), 11, brand.inkMuted, FontWeight::Medium), WizardNode::spacer()})
                       // Below the title bar's buttons, which the page runs up under.
                       ->padding({platform::ui::Window::titleBarHeight + 8, 28, 10, 28})
                       ->fillWidth(WizardAlign::start));
    if (permission_.hero)
        if (auto hero = permission_.hero(dark)) {
            const platform::Size s = hero->fittingSize();
            page.push_back(WizardNode::item(s, [hero] { return hero; })
                               ->padding({0, 28, 10, 28})
                               ->fillWidth(WizardAlign::center));
        }

    // Header.
    std::vector<WizardNodePtr> titleRow;
    if (!permission_.hero) titleRow.push_back(WizardCommon::mark(brand, 26));
    titleRow.push_back(text(permission_.title, 23, brand.ink, FontWeight::Semibold));
    if (granted_) {
        titleRow.push_back(WizardNode::row(5, WizardAlign::center,
                                           {symbolNode("checkmark.circle.fill", 11.5, brand.accentText),
                                            text("Granted", 11.5, brand.accentText, FontWeight::Semibold)})
                               ->padding({3, 8, 3, 8})
                               ->background(wizardOpacity(brand.accent, 0.12), 100));
    } else if (permission_.isOptional) {
        titleRow.push_back(text("Optional", 10.5, brand.tagInk, FontWeight::Medium)
                               ->padding({2.5, 7, 2.5, 7})
                               ->background(brand.tag, 100));
    }
    std::vector<WizardNodePtr> content;
    content.push_back(WizardNode::column(12, WizardAlign::start,
                                         {WizardNode::row(10, WizardAlign::center, titleRow),
                                          text(permission_.benefit, 14, brand.inkMuted)}));
    content.push_back(gap(18));

    // Bullets.
    std::vector<WizardNodePtr> bullets;
    for (const auto& b : permission_.bullets)
        bullets.push_back(WizardNode::row(
            9, WizardAlign::start,
            {WizardNode::column(0, WizardAlign::start, {gap(6), WizardNode::item({5, 5}, {})->background(brand.accentText, 2.5)}),
             text(b, 13, brand.ink)}));
    if (!bullets.empty()) {
        content.push_back(WizardNode::column(9, WizardAlign::start, bullets));
        content.push_back(gap(18));
    }

    // The boundary.
    content.push_back(card(brand, WizardNode::row(10, WizardAlign::start,
                                                  {symbolNode("hand.raised.fill", 13, brand.accentText, 1),
                                                   text(permission_.boundary, 12.5, brand.ink)})));
    content.push_back(gap(18));

    if (!granted_) {
        const bool legacy = legacyNoticeDue();
        if (legacy) {
            content.push_back(WizardNode::row(8, WizardAlign::start,
                                              {symbolNode("arrow.triangle.2.circlepath", 13, brand.accentText),
                                               text(legacyNoticeText(), 12.5, brand.ink)})
                                  ->padding(WizardEdges::all(12))
                                  ->fillWidth(WizardAlign::start)
                                  ->background(platform::Color::clear(), 10, wizardOpacity(brand.accentText, 0.55)));
            content.push_back(gap(12));
        }
        if (tickedDead_) {
            const auto texts = repairTexts();
            std::vector<WizardNodePtr> repair{
                WizardNode::row(8, WizardAlign::center,
                                {symbolNode("exclamationmark.triangle.fill", 13, brand.accentText),
                                 text("Turned on in System Settings, but not working", 13, brand.ink,
                                      FontWeight::Semibold)}),
                text(texts.front(), 12.5, brand.ink)};
            if (texts.size() == 4) {
                std::vector<WizardNodePtr> steps;
                for (int i = 1; i < 4; ++i) steps.push_back(repairStep(brand, i, texts[size_t(i)]));
                repair.push_back(WizardNode::column(6, WizardAlign::start, steps));
            }
            content.push_back(card(brand, WizardNode::column(10, WizardAlign::start, repair)));
            content.push_back(gap(16));
        } else {
            std::vector<WizardNodePtr> guidance;
            if (!legacy)
                if (auto line = settingsRestartLine())
                    guidance.push_back(WizardNode::row(
                        8, WizardAlign::start,
                        {symbolNode("gearshape.arrow.triangle.2.circlepath", 12, brand.accentText),
                         text(*line, 12, brand.inkMuted)}));
            if (permission_.dialogImageName)
                if (auto image = QVPermission::resolveDialogImage(*permission_.dialogImageName, dark)) {
                    const platform::Size is = image->size();
                    const double w = is.height > 0 ? is.width * 138 / is.height : 298.08;
                    auto img = *image;
                    guidance.push_back(WizardNode::item({w, 138},
                                                        [img]() -> std::shared_ptr<platform::ui::View> {
                                                            auto v = std::make_shared<platform::ui::ImageView>();
                                                            v->setImage(img);
                                                            v->setImageScaling(platform::ui::ImageScaling::ProportionallyUpOrDown);
                                                            return v;
                                                        })
                                           ->background(platform::Color::clear(), 9,
                                                        wizardOpacity(brand.inkMuted, 0.22))
                                           ->fillWidth(WizardAlign::center));
                }
            const auto heading = rowsHeading();
            const std::optional<std::string> note = legacy ? std::nullopt : permission_.rowNote;
            if (heading || note) {
                std::vector<WizardNodePtr> rows;
                if (heading) {
                    rows.push_back(text(*heading, 12, brand.ink, FontWeight::Medium));
                    for (const auto& r : permission_.rowsToTick)
                        rows.push_back(WizardNode::row(
                            7, WizardAlign::center,
                            {symbolNode("square.and.arrow.down.on.square", 11, brand.inkMuted),
                             WizardNode::text(r, Font::monospaced(12), brand.ink)}));
                }
                if (note) rows.push_back(text(*note, 11.5, brand.inkMuted));
                guidance.push_back(WizardNode::column(4, WizardAlign::start, rows)->padding({2, 0, 0, 0}));
            }
            if (!guidance.empty()) {
                content.push_back(WizardNode::column(10, WizardAlign::start, guidance));
                content.push_back(gap(16));
            }
        }
    }
    if (staleRowHintDue()) {
        content.push_back(
            card(brand,
                 WizardNode::column(
                     10, WizardAlign::start,
                     {WizardNode::row(8, WizardAlign::center,
                                      {symbolNode("arrow.triangle.2.circlepath", 13, brand.accentText),
                                       text("Already switched on? Add it once more", 13, brand.ink, FontWeight::Semibold)}),
                      text("If " + name +
                               " already shows as on in that list, the switch belongs to an earlier copy of the app, "
                               "and macOS honors it only for that copy. Adding it again takes a few seconds:",
                           12.5, brand.ink),
                      WizardNode::column(
                          6, WizardAlign::start,
                          {repairStep(brand, 1,
                                      "In System Settings, turn " + name +
                                          " off, select it, and click the minus button under the list."),
                           repairStep(brand, 2,
                                      "Back here, click Waiting for macOS. It reopens the list and macOS adds this "
                                      "copy."),
                           repairStep(brand, 3, "Switch the new " + name + " row on. This screen moves on by itself.")})}))
                ->padding({4, 0, 0, 0}));
        content.push_back(gap(16));
    }
    auto column = WizardNode::column(0, WizardAlign::start, content)->padding({4, 28, 0, 28})->fillWidth(WizardAlign::start);
    if (flags_.flattenForCapture) {
        page.push_back(column);
        page.push_back(WizardNode::spacer());
    } else {
        // The actions stay put below whatever the window leaves the prose.
        page.push_back(WizardNode::scroll(column, permission_.id));
    }

    // Actions.
    std::vector<WizardNodePtr> buttonRow{primaryButton(brand), WizardNode::spacer()};
    if (!granted_) {
        auto self = const_cast<PermissionScreen*>(this)->weak_from_this();
        buttonRow.push_back(wizardButtonNode(WizardButton::Look::link, skipLabel(), Font::system(12.5), brand.inkMuted,
                                             std::nullopt, {2, 2, 2, 2}, 0, [self] {
                                                 if (auto page = self.lock(); page && page->onSkip) page->onSkip();
                                             }));
    }
    std::vector<WizardNodePtr> actions{
        WizardNode::row(14, WizardAlign::center, buttonRow)->fillWidth(WizardAlign::start), statusArea(brand)};
    if (dragGuideShown()) actions.push_back(DragGuide::node(brand, product_.name));
    page.push_back(WizardNode::column(10, WizardAlign::start, actions)
                       ->padding({12, 28, 24, 28})
                       ->fillWidth(WizardAlign::start));
    return WizardNode::column(0, WizardAlign::start, page);
}

} // namespace orv
