#pragma once
// The control through which a person chooses between "Menu bar" and "Dock
// only" in the settings window: a title, a two-segment track and a caption
// that says what the chosen mode does. It writes through the shared
// presence, so every change takes effect at once, and redraws when the
// choice changes elsewhere (the "Show In" menu). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/system/AppPresence.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/View.hpp"

namespace orv {

// Readable text on a fill: white or black by contrast.
namespace PresenceContrast {

double luminance(double r, double g, double b);
double ratio(double a, double b);
// White reads at least as well as black on a fill of this luminance.
bool whiteWins(double luminance);
// White for a colour that has no sRGB form.
platform::Color labelOn(const platform::Color& fill);

} // namespace PresenceContrast

// The picker's properties; the defaults are the system's accent and greys.
struct PresencePickerOptions {
    platform::Color accent = platform::Color::controlAccent();
    platform::Color ground = platform::Color::label().withAlpha(0.06);
    std::string label = "Show in";
    std::optional<platform::Color> selectedLabel;
    platform::Color captionColor = platform::Color::label().withAlpha(0.75);
    bool showsCaption = true;
};

class AppPresencePicker : public platform::ui::View {
public:
    using Options = PresencePickerOptions;

    static std::shared_ptr<AppPresencePicker> make(Options options = Options());
    ~AppPresencePicker() override;

    const Options& options() const { return options_; }
    // The caption under the track for the current choice (with the app's name).
    std::string caption() const;
    static std::string captionAfterName(PresenceChoice choice);
    // Selects the choice `delta` places away in the order of the choices, wrapping.
    void step(int delta);
    // The height the picker takes at `width`.
    double heightFor(double width) const;

    // The segment views, in the order of the choices.
    platform::ui::View* segment(PresenceChoice choice) const;
    platform::ui::View* track() const { return track_.get(); }

    bool isFlipped() const override { return true; }
    void layout() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    platform::Size intrinsicContentSize() const override;

    explicit AppPresencePicker(Options options);

private:
    void choiceChanged();
    Options options_;
    std::shared_ptr<platform::ui::View> track_;
    platform::ObserverToken changed_;
};

// The settings window's picker: gold accent, "Menu bar item or Dock tile",
// the text colour that reads on gold, inset 4 points left and right, in a
// hosting view (the settings capture treats it as hosted).
std::shared_ptr<platform::ui::View> appPresencePickerView();

} // namespace orv
