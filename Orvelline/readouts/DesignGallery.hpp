#pragma once
// The galleries of shipped designs, narrowest first: the battery item's
// designs and a readout module's presets. Each row shows the design's name,
// note, bar width and a preview strip; the design in use is tinted gold with
// a check mark. A press on a row picks its design at once; the caller stores
// it and reloads. Main thread only.
#include <functional>
#include <memory>

#include "Orvelline/battery/ItemComposition.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class DesignGallery : public platform::ui::View {
public:
    static constexpr double rowH = 54;

    // One row of either gallery.
    class GalleryRow : public platform::ui::View {
    public:
        using View::View;
        std::function<void()> onClick;
        bool isChosen = false;
        bool isLast = false;
        bool hovering = false;

        void updateTrackingAreas() override;
        void mouseEntered(const platform::ui::Event& e) override;
        void mouseExited(const platform::ui::Event& e) override;
        bool mouseDown(const platform::ui::Event& e) override;
        void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    };

    DesignGallery(double width, ItemComposition current, std::function<void(const ItemComposition&)> onPick);
    void reload(const ItemComposition& current);
    static double height(int rows) { return rows * rowH; }

    std::function<void(const ItemComposition&)> onPick;
    const ItemComposition& current() const { return current_; }

private:
    void build();
    ItemComposition current_;
};

class ReadoutGallery : public platform::ui::View {
public:
    // `current` is read from the module's stored design.
    ReadoutGallery(ReadoutModule module, double width, std::function<void(const ElementIDs&)> onPick);
    void reload();

    const ReadoutModule module;
    std::function<void(const ElementIDs&)> onPick;
    const ElementIDs& current() const { return current_; }

private:
    void build();
    ElementIDs current_;
};

} // namespace orv
