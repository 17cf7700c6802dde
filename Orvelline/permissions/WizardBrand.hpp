#pragma once
// The wizard's colours and mark as a product hands them in (one maker per
// item, each told whether the appearance is dark), the same resolved for one
// appearance with the optional colours filled in, and the waiting arc.
#include <functional>
#include <memory>
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"

namespace orv {

// A colour with its alpha multiplied by `opacity`.
platform::Color wizardOpacity(const platform::Color& color, double opacity);

struct QVWizardBrand {
    using ColorMaker = std::function<platform::Color(bool dark)>;
    using ViewMaker = std::function<std::shared_ptr<platform::ui::View>(bool dark)>;

    // Every maker after `onAccent` but `mark` may be left empty; an empty
    // `accentText` gives `accent`.
    QVWizardBrand(ColorMaker accent, ColorMaker ink, ColorMaker inkMuted, ColorMaker ground, ColorMaker onAccent,
                  ColorMaker accentText, ViewMaker mark, ColorMaker panel = {}, ColorMaker panelRaised = {},
                  ColorMaker inkFaint = {}, ColorMaker line = {}, ColorMaker groundTop = {});

    ColorMaker accent;
    ColorMaker ink;
    ColorMaker inkMuted;
    ColorMaker ground;
    ColorMaker onAccent;
    ColorMaker accentText;
    ViewMaker mark;
    ColorMaker panel;
    ColorMaker panelRaised;
    ColorMaker inkFaint;
    ColorMaker line;
    ColorMaker groundTop;

    // A mark maker for a product whose mark is its application icon: the
    // bundle's AppIcon.png, else the plain application icon, else an empty
    // image, `size` points square.
    static ViewMaker appIconMark(double size = 26);
};

struct QVResolvedBrand {
    QVResolvedBrand(const QVWizardBrand& brand, bool dark);

    platform::Color accent;
    platform::Color ink;
    platform::Color inkMuted;
    std::optional<platform::Color> ground;
    platform::Color onAccent;
    platform::Color accentText;
    std::shared_ptr<platform::ui::View> mark;
    platform::Color card;
    std::optional<platform::Color> cardLine;
    platform::Color tag;
    platform::Color tagInk;
    platform::Color quiet;
    std::optional<platform::Color> groundTop;
};

// A small arc that turns while the page waits; it stands still while the
// system's reduce-motion setting is on.
class WaitingArc : public platform::ui::View {
public:
    explicit WaitingArc(platform::Color color);
    ~WaitingArc() override;
    static constexpr double side = 13;
    static constexpr double turnSeconds = 0.9;
    // The arc's rotation now, in radians (0 until it spins).
    double angle() const { return angle_; }
    bool isSpinning() const { return timer_.has_value(); }
    void viewDidMoveToWindow() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    void tick();
    platform::Color color_;
    double angle_ = 0;
    double startedAt_ = 0;
    std::optional<uint64_t> timer_;
};

} // namespace orv
