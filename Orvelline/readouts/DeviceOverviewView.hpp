#pragma once
// The device overview: on a Mac without a battery the battery dropdown shows
// which Mac this is and lets the person style the name the battery item
// draws for remote-desktop viewers: a hero with the Mac's symbol, name, model
// and live viewer pill, light and dark previews of the drawn name, the name
// field, colour swatches, the layout and condition choices, and meters and
// rows of this Mac's facts. Every change is stored at once, repaints the
// pane and re-syncs the battery item. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/readouts/DeviceFacts.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {
class ColorPanel;
class PopUpButton;
class SegmentedControl;
} // namespace platform::ui

namespace orv {

// One circular colour swatch of the pane.
class SwatchButton : public platform::ui::Button {
public:
    struct Kind {
        enum class Tag { color, automatic, custom };
        Tag tag = Tag::automatic;
        std::optional<platform::Color> color; // a palette colour, with Tag::color
        static Kind of(const platform::Color& c) { return {Tag::color, c}; }
        static Kind automatic() { return {Tag::automatic, std::nullopt}; }
        static Kind custom() { return {Tag::custom, std::nullopt}; }
    };

    static constexpr double diameter = 24;

    SwatchButton(Kind kind, platform::Rect frame);

    const Kind kind;
    bool selected = false;
    std::optional<platform::Color> custom;    // what a custom swatch shows
    std::optional<platform::Color> autoColor; // what the automatic swatch shows

    // A swatch reacts to the first click even when its window is not key.
    bool acceptsFirstMouse() const { return true; }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

// The colour panel's target for a custom Mac-name colour.
class MacNameColorPicker {
public:
    static MacNameColorPicker& shared();
    // Opens the shared colour panel on `start`, in front and key.
    void open(const platform::Color& start);
    // The panel's action: stores the colour and re-syncs the battery item.
    void changed(platform::ui::ColorPanel& panel);

private:
    MacNameColorPicker() = default;
};

class DeviceOverviewView : public platform::ui::View {
public:
    static constexpr double labelCol = 88;

    // Without facts, this Mac's facts now; without a computer name, the
    // battery item's, else "This Mac".
    explicit DeviceOverviewView(double width = Panel::width, std::optional<DeviceFacts> facts = std::nullopt, bool hero = true,
                                std::optional<std::string> computerName = std::nullopt);

    const std::string computerName;
    const DeviceFacts facts;
    const bool showsHero;

    void build(double width);
    std::shared_ptr<platform::ui::View> choices(double width);
    void paintHero();
    void paintPreview();
    void markSelected();
    void refreshAll();

    // Actions.
    void nameCommitted();
    void controlTextDidChange(platform::ui::TextField& field);
    void swatchPicked(SwatchButton& swatch);
    void stylePicked();
    void whenPicked();

    const std::vector<std::shared_ptr<SwatchButton>>& swatchViews() const { return swatchViews_; }
    const std::vector<std::pair<std::shared_ptr<platform::ui::View>, double>>& meterFills() const { return meterFills_; }
    platform::ui::TextField* nameField() const { return nameField_.get(); }
    platform::ui::TextField* heroName() const { return heroName_.get(); }
    platform::ui::View* heroTile() const { return heroTile_.get(); }
    platform::ui::ImageView* heroGlyph() const { return heroGlyph_.get(); }
    platform::ui::ImageView* previewLight() const { return previewLight_.get(); }
    platform::ui::ImageView* previewDark() const { return previewDark_.get(); }
    platform::ui::SegmentedControl* layoutControl() const { return layout_.get(); }
    platform::ui::PopUpButton* whenPopUp() const { return when_.get(); }

    // Renders a light and a dark pane into "device-overview-light.png" and
    // "device-overview-dark.png" in the folder (made when missing); 0 when
    // both were written.
    static int32_t shot(const std::string& outDir);

private:
    std::shared_ptr<platform::ui::View> heroRow(double width);
    std::shared_ptr<platform::ui::View> previewRow(double width);
    std::shared_ptr<platform::ui::View> nameRow(double width);
    std::shared_ptr<platform::ui::View> colorRow(double width);
    std::shared_ptr<platform::ui::View> meterRow(const DeviceFacts::Meter& meter, double width);
    std::shared_ptr<platform::ui::View> factRow(const std::string& label, const std::string& value, double width);
    void nameEdited();

    std::shared_ptr<platform::ui::ImageView> previewLight_, previewDark_, heroGlyph_;
    std::shared_ptr<platform::ui::TextField> heroName_, nameField_;
    std::shared_ptr<platform::ui::View> heroTile_;
    std::vector<std::shared_ptr<SwatchButton>> swatchViews_;
    std::vector<std::pair<std::shared_ptr<platform::ui::View>, double>> meterFills_;
    std::shared_ptr<platform::ui::SegmentedControl> layout_;
    std::shared_ptr<platform::ui::PopUpButton> when_;
};

} // namespace orv
