#include "Orvelline/wizard/ChecklistFlight.hpp"

#include <cmath>
#include <memory>

#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/wizard/DragHelper.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Window.hpp"

namespace orv::QVChecklistFlight {

namespace {

int gStarted = 0;

struct Flight {
    std::shared_ptr<platform::ui::Panel> panel;
    platform::Rect from, to;
    double elapsed = 0;
    std::optional<platform::TimerId> timer;
    std::function<void()> landed;
};

std::shared_ptr<Flight>& current() {
    static auto* f = new std::shared_ptr<Flight>();
    return *f;
}

void land(const std::shared_ptr<Flight>& f) {
    if (f->timer) platform::MainLoop::cancel(*f->timer);
    f->timer.reset();
    f->panel->orderOut();
    f->panel->close();
    if (current() == f) current().reset();
    if (f->landed) f->landed();
}

platform::Rect between(const platform::Rect& a, const platform::Rect& b, double p) {
    const auto mix = [p](double x, double y) { return x + (y - x) * p; };
    return {mix(a.minX(), b.minX()), mix(a.minY(), b.minY()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

// Starts a flight of `picture`; `landed` runs when it arrives (or when a
// newer flight replaces it).
void fly(const platform::Image& picture, const platform::Rect& from, const platform::Rect& to,
         std::function<void()> landed) {
    if (auto old = current()) land(old);
    auto f = std::make_shared<Flight>();
    f->from = from;
    f->to = to;
    f->landed = std::move(landed);
    f->panel = platform::ui::Panel::make(from, platform::ui::style::borderless | platform::ui::style::nonactivatingPanel);
    f->panel->setIgnoresMouseEvents(true);
    f->panel->setLevel(platform::ui::level::floating + 1);
    f->panel->setOpaque(false);
    f->panel->setBackgroundColor(platform::Color::clear());
    f->panel->setHasShadow(true);
    f->panel->setHidesOnDeactivate(false);
    f->panel->setReleasedWhenClosed(false);
    f->panel->setIdentifier("qv.checklist.flight");
    auto image = platform::ui::ImageView::withImage(picture);
    image->setImageScaling(platform::ui::ImageScaling::AxesIndependently);
    image->layer().cornerRadius = cornerRadius;
    image->layer().masksToBounds = true;
    f->panel->setContentView(image);
    f->panel->setFrame(from, true);
    f->panel->orderFrontRegardless();
    ++gStarted;
    current() = f;
    std::weak_ptr<Flight> weak = f;
    f->timer = platform::MainLoop::repeating(platform::ui::Animation::frameInterval, [weak] {
        auto f = weak.lock();
        if (!f) return;
        f->elapsed += platform::ui::Animation::frameInterval;
        if (f->elapsed >= duration) {
            f->panel->setFrame(f->to, true);
            land(f);
            return;
        }
        f->panel->setFrame(between(f->from, f->to, springProgress(f->elapsed)), true);
    });
}

bool reduceMotion() { return platform::ui::DisplayOptions::shouldReduceMotion(); }

void revealHelper() {
    if (auto p = QVPermissionDragHelper::panel()) p->setAlphaValue(1);
}

} // namespace

double springProgress(double t) {
    if (t <= 0) return 0;
    const double omega = 2 * M_PI / response;
    const double decay = damping * omega;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * t) * (std::cos(omegaD * t) + decay / omegaD * std::sin(omegaD * t));
}

void flyOut(const std::optional<platform::Image>& row, const std::optional<platform::Rect>& from,
            const std::optional<platform::Image>&, const platform::Rect& to) {
    if (reduceMotion() || !row || !from) {
        revealHelper();
        return;
    }
    // The helper shows once the picture has landed on its tile.
    if (auto p = QVPermissionDragHelper::panel()) p->setAlphaValue(0);
    fly(*row, *from, to, [] { revealHelper(); });
}

void returnHome(const std::optional<platform::Rect>& to, const std::string& permissionID) {
    const auto start = QVPermissionDragHelper::tileScreenFrame();
    const auto picture = QVPermissionDragHelper::tilePicture();
    QVDragCompanion::shared().hide(permissionID);
    if (reduceMotion() || !picture || !start || !to) return;
    fly(*picture, *start, *to, {});
}

int flightsStarted() { return gStarted; }
bool flying() { return current() != nullptr; }

} // namespace orv::QVChecklistFlight
