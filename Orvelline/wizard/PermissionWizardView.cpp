#include "Orvelline/wizard/PermissionWizardView.hpp"

#include <algorithm>
#include <utility>

#include "Orvelline/wizard/ChecklistFlight.hpp"
#include "Orvelline/wizard/ChecklistScreen.hpp"
#include "Orvelline/wizard/DoneScreen.hpp"
#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/permissions/FreshCopy.hpp"
#include "Orvelline/wizard/PermissionDemos.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/RestartSurvival.hpp"
#include "Orvelline/wizard/SummaryScreen.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv {

using platform::Font;

double QVPermissionWizardView::checklistHeight(int count, const std::optional<std::string>& subtitle,
                                               const std::vector<std::string>& benefits) {
    // The page itself, measured with stand-ins where only the height of a
    // line matters (the mark, titles and buttons are one line each).
    const QVResolvedBrand brand(QVWizardBrand([](bool) { return platform::Color::black(); },
                                              [](bool) { return platform::Color::black(); },
                                              [](bool) { return platform::Color::black(); }, {},
                                              [](bool) { return platform::Color::black(); }, {}, {}),
                                false);
    std::vector<ChecklistScreen::Row> rows;
    for (int i = 0; i < count; ++i) {
        ChecklistScreen::Row row;
        row.id = "row" + std::to_string(i);
        row.title = "Permission";
        row.benefit = size_t(i) < benefits.size() ? benefits[size_t(i)] : "";
        row.buttonLabel = "Open Settings";
        rows.push_back(row);
    }
    const auto page = ChecklistScreen::page(brand, "", subtitle.value_or(""), rows, {}, {}, {});
    return page->measure(checklistWidth).height;
}

QVPermissionWizardView::QVPermissionWizardView(QVWizardBrand brand, QVWizardProduct product,
                                               std::vector<QVPermission> permissions, std::function<void()> onClose,
                                               Options options)
    : brand_(std::move(brand)), product_(std::move(product)), permissions_(std::move(permissions)),
      onClose_(std::move(onClose)), options_(std::move(options)),
      style_(options_.style.value_or(QVWizardStyle::current())) {
    setAccessibilityLabel(product_.name + " Permissions");
    render();
}

QVPermissionWizardView::~QVPermissionWizardView() {
    *alive_ = false;
    if (ticker_) platform::MainLoop::cancel(*ticker_);
    if (fastTimer_) platform::MainLoop::cancel(*fastTimer_);
    if (activeObserver_) platform::NotificationCenter::defaultCenter().removeObserver(activeObserver_);
    if (demoObserver_) platform::NotificationCenter::defaultCenter().removeObserver(demoObserver_);
    if (privacyObserver_) platform::DistributedNotificationCenter::defaultCenter().removeObserver(privacyObserver_);
}

void QVPermissionWizardView::appear() {
    if (appeared_) return;
    appeared_ = true;
    if (options_.initialStep) step_ = *options_.initialStep;
    QVPermissionWizard::noteStepShown(step_);
    if (options_.forcedInSettings) inSettingsID_ = options_.forcedInSettings;
    syncPage();
    refresh();
    if (options_.resumeSetup && style_ == QVWizardStyle::stepper) setStep(firstOutstanding());
    ticker_ = platform::MainLoop::repeating(tickSeconds, [this] { refresh(); }, platform::TimerModes::Common);
    std::weak_ptr<bool> alive = alive_;
    activeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::note::appDidBecomeActive, platform::Delivery::MainQueue, [this, alive](const platform::Notification&) {
            if (auto a = alive.lock(); !a || !*a) return;
            returnCheck();
            refresh();
        });
    demoObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        QVChecklistDemo::act, platform::Delivery::MainQueue, [this, alive](const platform::Notification& n) {
            if (auto a = alive.lock(); !a || !*a) return;
            if (const auto* id = std::get_if<std::string>(&n.object)) demoAct(*id);
        });
    // The stepper's page asks a fresh copy while it waits; the checklist
    // asks when the system says a grant changed.
    if (style_ == QVWizardStyle::checklist && !options_.forcedGrants)
        privacyObserver_ = platform::DistributedNotificationCenter::defaultCenter().addObserver(
            platform::notices::privacyWire, [this, alive](const platform::Notification&) {
                if (auto a = alive.lock(); !a || !*a) return;
                grantNoticed();
            });
    render();
}

void QVPermissionWizardView::grantNoticed() {
    if (freshInFlight_) {
        freshAgain_ = true;
        return;
    }
    refresh();
    const bool anyOff = std::any_of(permissions_.begin(), permissions_.end(), [&](const QVPermission& p) {
        const auto it = granted_.find(p.id);
        return it == granted_.end() || !it->second;
    });
    if (!anyOff || !QVPermissionWizard::freshProcessGrants) return;
    freshInFlight_ = true;
    auto hook = QVPermissionWizard::freshProcessGrants;
    std::weak_ptr<bool> alive = alive_;
    platform::dispatchGlobal(platform::QoS::UserInitiated, [this, hook, alive] {
        auto answer = hook();
        platform::MainLoop::post([this, alive, answer = std::move(answer)] {
            if (auto a = alive.lock(); !a || !*a) return;
            freshInFlight_ = false;
            freshAnswered(answer);
            if (std::exchange(freshAgain_, false)) grantNoticed();
        });
    });
}

void QVPermissionWizardView::freshAnswered(const std::optional<Readings>& answer) {
    if (!answer) return;
    std::vector<std::string> held;
    for (const auto& p : permissions_) {
        const auto here = granted_.find(p.id);
        const auto fresh = answer->find(p.id);
        if ((here == granted_.end() || !here->second) && fresh != answer->end() && fresh->second) held.push_back(p.id);
    }
    if (held.empty()) return;
    // A restart, marked mid-setup, brings the checklist back with the row ticked.
    if (QVPermissionWizard::restartOrPresent(held, answer, false)) return;
    const std::set<std::string> now(held.begin(), held.end());
    if (now == heldUnseen_) return;
    heldUnseen_ = now;
    render();
}

bool QVPermissionWizardView::isDark() const {
    return options_.dark ? *options_.dark : effectiveAppearance().isDark();
}

void QVPermissionWizardView::setStep(int step) {
    if (step == step_) return;
    step_ = step;
    stepChanged();
}

void QVPermissionWizardView::stepChanged() {
    const int n = int(permissions_.size());
    if (style_ == QVWizardStyle::checklist) {
        if (fitWindow) fitWindow(step_ < 0);
    } else if (resizeWindow) {
        resizeWindow(step_, n);
    }
    QVPermissionWizard::noteStepShown(step_);
    syncPage();
    render();
}

void QVPermissionWizardView::setInSettingsID(std::optional<std::string> id) {
    if (id == inSettingsID_) return;
    inSettingsID_ = std::move(id);
    syncFastRefresh();
    render();
}

// A new page for each permission: nothing of one page's waiting carries
// over to the next permission.
void QVPermissionWizardView::syncPage() {
    const int n = int(permissions_.size());
    if (step_ < 0 || step_ >= n) {
        page_.reset();
        return;
    }
    const QVPermission& p = permissions_[size_t(step_)];
    if (!page_ || page_->permission().id != p.id || page_->index() != step_) {
        PermissionScreen::Flags flags;
        flags.forcedDidAsk = options_.forcedDidAsk;
        flags.forcedRelaunched = options_.forcedRelaunched;
        flags.forcedLegacyNotice = options_.forcedLegacyNotice;
        flags.flattenForCapture = options_.flattenForCapture;
        page_ = std::make_shared<PermissionScreen>(product_, p, step_, n, flags);
        const std::string id = p.id;
        std::weak_ptr<bool> alive = alive_;
        page_->onSkip = [this, alive, id] {
            if (auto a = alive.lock(); !a || !*a) return;
            QVPermissionWizard::markSkipped(id);
            advance();
        };
        page_->onContinue = [this, alive] {
            if (auto a = alive.lock(); a && *a) advance();
        };
        page_->onChange = [this, alive] {
            if (auto a = alive.lock(); a && *a) render();
        };
    }
    const auto g = granted_.find(p.id);
    const auto d = tickedDead_.find(p.id);
    page_->update(g != granted_.end() && g->second, d != tickedDead_.end() && d->second);
}

int QVPermissionWizardView::firstOutstanding() const {
    for (size_t i = 0; i < permissions_.size(); ++i) {
        const auto it = granted_.find(permissions_[i].id);
        if (it == granted_.end() || !it->second) return int(i);
    }
    return int(permissions_.size());
}

void QVPermissionWizardView::advance() {
    const int n = int(permissions_.size());
    if (style_ == QVWizardStyle::checklist) setStep(-1);
    else setStep(step_ + 1 < n ? step_ + 1 : n);
}

void QVPermissionWizardView::back() {
    if (style_ == QVWizardStyle::checklist) setStep(-1);
    else setStep(step_ - 1);
}

bool QVPermissionWizardView::showsBack() const {
    const int n = int(permissions_.size());
    if (style_ == QVWizardStyle::checklist) return step_ >= 0 && step_ < n;
    return step_ > 0 && step_ <= n;
}

bool QVPermissionWizardView::footerShown() const {
    const int n = int(permissions_.size());
    if (style_ == QVWizardStyle::checklist) return step_ >= 0 && step_ < n;
    return step_ >= 0 && (step_ > 0 || n > 1);
}

double QVPermissionWizardView::dividerOpacity() const {
    return style_ == QVWizardStyle::stepper && step_ == 0 ? 0 : 0.5;
}

platform::Size QVPermissionWizardView::minimumSize() const {
    if (style_ == QVWizardStyle::stepper || step_ >= 0) return {pageWidth, minHeight};
    const auto& steps = QVPermissionWizard::checklistSteps;
    int optional = 0;
    std::vector<std::string> benefits;
    for (const auto& p : permissions_) {
        optional += p.isOptional ? 1 : 0;
        benefits.push_back(p.benefit);
    }
    for (const auto& s : steps) benefits.push_back(s.benefit);
    const std::string subtitle =
        ChecklistScreen::subtitleText(product_, int(permissions_.size()), optional, !steps.empty());
    return {checklistWidth, checklistHeight(int(permissions_.size() + steps.size()), subtitle, benefits)};
}

namespace {
// The grants macOS reads once, when a process starts: a change made in
// System Settings while the app runs shows only after it reopens.
bool readOncePerProcess(const QVPermission& p) {
    return p.settingsURL == QVPermissionProbes::Pane::screenRecording ||
           p.settingsURL == QVPermissionProbes::Pane::inputMonitoring;
}
} // namespace

void QVPermissionWizardView::refresh() {
    Readings next, dead;
    std::set<std::string> revokedUnseen;
    for (const auto& p : permissions_) {
        bool on;
        if (options_.forcedGrants && options_.forcedGrants->count(p.id)) on = options_.forcedGrants->at(p.id);
        else on = p.probe ? p.probe() : false;
        next[p.id] = on;
        if (on && !options_.forcedGrants && readOncePerProcess(p) && p.checkboxProbe && !p.checkboxProbe())
            revokedUnseen.insert(p.id);
        const std::string markKey = QVPermissionWizard::relaunchTriedPrefix + p.id;
        auto& store = QVPermissionWizard::qvStore();
        if (!options_.forcedGrants && p.settingsURL == QVPermissionProbes::Pane::accessibility) {
            const bool denied = QVPermissionProbes::listenEventDenied();
            if (denied) sawListenDeny_ = true;
            const auto paused = QVPermissionWizard::RestartSurvival::blocked(
                QVPermissionWizard::RestartSurvival::failures(), platform::Clock::wall());
            if (p.restartsOnStaleGrant && !paused.count(p.id) && !denied && sawListenDeny_ && !on) {
                const bool tried = store.getBool(markKey).value_or(false);
                if (!tried) {
                    store.set(markKey, platform::Value(true));
                    const bool started = relaunchForTests ? relaunchForTests(true) : QVPermissionWizard::relaunchApp(true);
                    // The process ends; when the relauncher could not start
                    // the window stays and keeps refreshing.
                    if (started) return;
                }
            }
        }
        if (on) {
            dead[p.id] = false;
            store.remove(markKey);
        } else if (options_.forcedTickedDead) {
            dead[p.id] = options_.forcedTickedDead->count(p.id) > 0;
        } else {
            dead[p.id] = p.checkboxProbe ? p.checkboxProbe() : false;
        }
    }
    bool changed = dead != tickedDead_ || revokedUnseen != revokedUnseen_;
    tickedDead_ = dead;
    revokedUnseen_ = std::move(revokedUnseen);
    if (style_ == QVWizardStyle::checklist)
        for (const auto& s : QVPermissionWizard::checklistSteps) {
            if (options_.forcedGrants && options_.forcedGrants->count(s.id)) next[s.id] = options_.forcedGrants->at(s.id);
            else next[s.id] = s.isDone ? s.isDone() : false;
        }
    // The row came back from System Settings: its reading turned on, and
    // its picture flies home.
    if (!options_.forcedInSettings && inSettingsID_) {
        const auto it = next.find(*inSettingsID_);
        if (it != next.end() && it->second) {
            const std::string id = *inSettingsID_;
            const bool isPermission = std::any_of(permissions_.begin(), permissions_.end(),
                                                  [&](const QVPermission& p) { return p.id == id; });
            if (isPermission) {
                std::optional<platform::Rect> home;
                if (step_ < 0)
                    if (auto f = rowFrames_.find(id); f != rowFrames_.end())
                        home = QVPermissionWizard::screenRect(f->second);
                QVChecklistFlight::returnHome(home, id);
            }
            inSettingsID_.reset();
            syncFastRefresh();
            changed = true;
        }
    }
    if (next != granted_) {
        granted_ = next;
        QVPermissionState::write(QVPermissionWizard::permissions, QVPermissionWizard::skippedIDs());
        changed = true;
    }
    syncPage();
    // Drawn again only for a new reading: the refresh runs every 0.25 s
    // while a row waits, and a redraw of the whole window is not free.
    if (changed || !rendered_) render();
}

// Every 0.25 s while a checklist row is being finished in System Settings.
void QVPermissionWizardView::syncFastRefresh() {
    const bool wanted = inSettingsID_ && !options_.forcedInSettings;
    if (wanted && !fastTimer_) {
        fastTimer_ = platform::MainLoop::repeating(fastRefreshSeconds, [this] { refresh(); },
                                                   platform::TimerModes::Common);
    } else if (!wanted && fastTimer_) {
        platform::MainLoop::cancel(*fastTimer_);
        fastTimer_.reset();
    }
}

void QVPermissionWizardView::act(const std::string& id) {
    for (const auto& p : permissions_)
        if (p.id == id) {
            checklistAct(p);
            return;
        }
    for (const auto& s : QVPermissionWizard::checklistSteps)
        if (s.id == id) {
            setInSettingsID(id);
            if (s.start) s.start();
            return;
        }
}

void QVPermissionWizardView::checklistAct(const QVPermission& p) {
    if (heldUnseen_.count(p.id) || revokedUnseen_.count(p.id)) {
        (void)(relaunchForTests ? relaunchForTests(false) : QVPermissionWizard::relaunchApp(false));
        return;
    }
    const auto at = std::find_if(permissions_.begin(), permissions_.end(), [&](const auto& q) { return q.id == p.id; });
    const int index = int(at - permissions_.begin());
    const auto dead = tickedDead_.find(p.id);
    if (dead != tickedDead_.end() && dead->second && at != permissions_.end()) {
        if (inSettingsID_) QVDragCompanion::shared().hide(*inSettingsID_);
        setInSettingsID(std::nullopt);
        setStep(index);
        return;
    }
    const std::string pane = p.openURL();
    if (!p.requiresManualDrag && !QVDragCompanion::dragCapablePanes().count(pane) &&
        pane.find(QVPermissionWizard::switchOnlyPaneID) != std::string::npos && at != permissions_.end()) {
        if (inSettingsID_) QVDragCompanion::shared().hide(*inSettingsID_);
        setInSettingsID(std::nullopt);
        setStep(index);
        if (!p.routesToInputMonitoring() && p.request) p.request();
        QVSystemSettingsRefresh::open(pane, product_,
                                      [] { QVPermissionWizard::stepAsideForSettings(QVPermissionWizard::stepAsideTries); });
        return;
    }
    const bool wasInSettings = inSettingsID_ == p.id;
    if (inSettingsID_ && *inSettingsID_ != p.id) QVDragCompanion::shared().hide(*inSettingsID_);
    // The row's picture, taken before it turns to its waiting look.
    std::optional<platform::Image> picture;
    std::optional<platform::Rect> start;
    syncRowFrames();
    if (auto f = rowFrames_.find(p.id); f != rowFrames_.end()) {
        picture = QVPermissionWizard::snapshot(f->second);
        start = f->second;
    }
    setInSettingsID(p.id);
    if (!wasInSettings && !p.routesToInputMonitoring() && p.request) p.request();
    QVSystemSettingsRefresh::open(pane, product_, [p, picture, start] {
        QVPermissionWizard::stepAsideForSettings(QVPermissionWizard::stepAsideTries);
        if (QVDragCompanion::isDragCapable(p)) {
            QVPermissionWizard::showDragCompanion(
                p, QVDragCompanion::Mode::manualAdd,
                [picture, start](const platform::Rect& target, const std::optional<platform::Image>& strip) {
                    std::optional<platform::Rect> from;
                    if (start) from = QVPermissionWizard::screenRect(*start);
                    QVChecklistFlight::flyOut(picture, from, strip, target);
                });
        } else if (p.requiresManualDrag) {
            // The bundle in a Finder window, to drag from there.
            if (auto bundle = platform::host::bundlePath()) (void)platform::ui::feedback::openURL("file://" + *bundle);
        }
    });
}

void QVPermissionWizardView::syncRowFrames() {
    rowFrames_.clear();
    for (const auto& [id, frame] : ChecklistScreen::rowFrames(*this)) rowFrames_[id] = frame;
}

void QVPermissionWizardView::returnCheck() {
    if (style_ != QVWizardStyle::checklist || options_.forcedInSettings || !inSettingsID_) return;
    const std::string id = *inSettingsID_;
    std::weak_ptr<bool> alive = alive_;
    platform::MainLoop::postAfter(returnCheckDelay, [this, alive, id] {
        if (auto a = alive.lock(); !a || !*a) return;
        const auto& companion = QVDragCompanion::shared();
        if (inSettingsID_ == id && companion.lastShownID() == id && !companion.isShowing()) setInSettingsID(std::nullopt);
    });
}

void QVPermissionWizardView::demoAct(const std::string& id) {
    if (style_ != QVWizardStyle::checklist) return;
    for (const auto& p : permissions_)
        if (p.id == id) {
            checklistAct(p);
            return;
        }
}

WizardNodePtr QVPermissionWizardView::content(const QVResolvedBrand& brand, bool dark) const {
    const int n = int(permissions_.size());
    std::weak_ptr<bool> alive = alive_;
    auto self = const_cast<QVPermissionWizardView*>(this);
    // Every action checks that the view still exists: closing may end it.
    auto guarded = [alive, self](std::function<void(QVPermissionWizardView&)> f) {
        return [alive, self, f] {
            if (auto a = alive.lock(); a && *a) f(*self);
        };
    };
    auto skipAndClose = guarded([](QVPermissionWizardView& v) {
        QVPermissionWizard::skipOutstanding(v.granted_);
        if (v.onClose_) v.onClose_();
    });
    auto close = guarded([](QVPermissionWizardView& v) {
        if (v.onClose_) v.onClose_();
    });
    if (step_ < 0 && style_ == QVWizardStyle::checklist) {
        ChecklistScreen c{brand,
                          product_,
                          permissions_,
                          QVPermissionWizard::checklistSteps,
                          granted_,
                          tickedDead_,
                          inSettingsID_,
                          [alive, self](const std::string& id) {
                              if (auto a = alive.lock(); a && *a) self->act(id);
                          },
                          skipAndClose,
                          close,
                          heldUnseen_,
                          revokedUnseen_};
        return c.body();
    }
    if (step_ < 0) {
        SummaryScreen s{brand, product_, permissions_, granted_,
                        guarded([](QVPermissionWizardView& v) { v.setStep(v.firstOutstanding()); }), skipAndClose};
        return s.body();
    }
    if (step_ >= n) {
        DoneScreen d{brand, product_, granted_, permissions_, close};
        return d.body();
    }
    return page_ ? page_->body(brand, dark) : WizardNode::spacer();
}

WizardNodePtr QVPermissionWizardView::footer(const QVResolvedBrand& brand) const {
    std::weak_ptr<bool> alive = alive_;
    auto self = const_cast<QVPermissionWizardView*>(this);
    auto link = wizardButtonNode(WizardButton::Look::link, "Back", Font::system(12), brand.inkMuted, std::nullopt,
                                 {0, 0, 0, 0}, 0, [alive, self] {
                                     if (auto a = alive.lock(); a && *a) self->back();
                                 });
    // Hidden, it still takes its place but draws nothing and takes no click.
    if (!showsBack()) link = WizardNode::item(link->measure(std::nullopt), {});
    auto row = WizardNode::row(12, WizardAlign::center, {link, WizardNode::spacer()})
                   ->padding({14, 28, 14, 28})
                   ->fillWidth(WizardAlign::start);
    auto divider = WizardNode::item({1, 1}, {})->fillWidth();
    if (dividerOpacity() > 0) divider = divider->background(wizardOpacity(brand.inkMuted, 0.3 * dividerOpacity()), 0);
    return WizardNode::column(0, WizardAlign::center, {divider, row})->fillWidth();
}

WizardNodePtr QVPermissionWizardView::body() const {
    const bool dark = isDark();
    const QVResolvedBrand brand(brand_, dark);
    const platform::Size min = minimumSize();
    WizardNodePtr page = content(brand, dark);
    WizardNodePtr foot = footerShown() ? footer(brand) : nullptr;
    if (page_ || foot) {
        // The page takes the height the footer leaves, so the footer sits at
        // the window's foot on every step. A permission's page scrolls its
        // prose above its buttons (laid out flat for a still capture, it
        // takes at least that height); the others only grow to it.
        const double height = std::max(bounds().height(), min.height);
        const double footHeight = foot ? foot->measure(bounds().width() > 0 ? bounds().width() : min.width).height : 0;
        const double left = std::max(0.0, height - footHeight);
        page = options_.flattenForCapture || !page_ ? page->minFrame(0, left) : page->frame(std::nullopt, left);
    }
    std::vector<WizardNodePtr> stack{page};
    if (foot) stack.push_back(foot);
    return WizardNode::column(0, WizardAlign::center, stack)->minFrame(min.width, min.height);
}

void QVPermissionWizardView::layout() {
    // A page's height follows the window's: build it again for a new size.
    if (bounds().size != laidOutSize_) {
        laidOutSize_ = bounds().size;
        render();
    }
    WizardPageView::layout();
    syncRowFrames();
}

void QVPermissionWizardView::render() {
    rendered_ = true;
    const QVResolvedBrand brand(brand_, isDark());
    setContent(body(), brand.ground, brand.groundTop);
}

} // namespace orv
