#include "Orvelline/readouts/DesignGallery.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/readouts/ItemPreview.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace {

using platform::Color;
using platform::Rect;
using Row = DesignGallery::GalleryRow;

struct GalleryEntry {
    std::string name;
    std::string note;
    int width = 0;
    bool chosen = false;
    std::function<std::shared_ptr<platform::ui::View>(double stripWidth)> strip;
    std::function<void()> pick;
};

std::shared_ptr<platform::ui::TextField> galleryLabel(const std::string& text, const platform::Font& font,
                                                      const Color& color, const Rect& frame) {
    auto label = platform::ui::TextField::label(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    label->setFrame(frame);
    return label;
}

// Replaces the gallery's rows, stacked from the top.
void buildGalleryRows(platform::ui::View& gallery, const std::vector<GalleryEntry>& entries) {
    gallery.removeAllSubviews();
    const double w = gallery.bounds().width();
    const double h = gallery.bounds().height();
    const double stripWidth = 0.34 * w - 12;
    const double widthX = 0.48 * w + 44;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        auto row = std::make_shared<Row>(Rect{0, h - DesignGallery::rowH * double(i + 1), w, DesignGallery::rowH});
        row->setAutoresizingMask(platform::ui::autoresize::widthSizable);
        row->updateTrackingAreas(); // later size changes renew it
        row->setIdentifier("row." + std::to_string(i));
        row->isChosen = entry.chosen;
        row->isLast = i + 1 == entries.size();
        row->onClick = entry.pick;
        row->setToolTip(entry.note);
        row->addSubview(galleryLabel(entry.name, Theme::ui(13), Color::label(), {44, 24, 0.48 * w, 17}));
        row->addSubview(galleryLabel(entry.note, Theme::ui(11), Color::secondaryLabel(), {44, 8, 0.52 * w, 14}));
        auto strip = entry.strip(stripWidth);
        // The width figure ends 10 pt before the strip, which may have grown.
        const double stripX = w - strip->frame().size.width - 14;
        auto width = galleryLabel(std::to_string(entry.width) + "pt", platform::Font::monospacedDigit(10),
                                  Color::tertiaryLabel(), {widthX, 20, std::max(stripX - widthX - 10, 24.0), 13});
        width->setAlignment(platform::TextAlignment::Right);
        width->setLineBreakMode(platform::LineBreakMode::Clip); // "22pt" just fits the narrowest box
        width->setToolTip("How much room this design takes in the menu bar");
        width->setIdentifier("width");
        row->addSubview(width);
        if (entry.chosen) {
            auto mark = std::make_shared<platform::ui::ImageView>(Rect{16, 18, 18, 18});
            auto check = platform::symbols::symbol("checkmark.circle.fill", {}, "in use");
            if (check) check->setTemplate(true);
            mark->setImage(check);
            mark->setContentTintColor(Theme::gold());
            mark->setIdentifier("inUse");
            row->addSubview(mark);
        }
        strip->setFrameOrigin({stripX, 12});
        strip->setAutoresizingMask(platform::ui::autoresize::minXMargin);
        strip->setIdentifier("strip");
        row->addSubview(strip);
        gallery.addSubview(row);
    }
}

} // namespace

void Row::updateTrackingAreas() {
    removeAllTrackingAreas();
    addTrackingArea(bounds(), platform::ui::tracking::mouseEnteredAndExited | platform::ui::tracking::activeInKeyWindow |
                                  platform::ui::tracking::inVisibleRect);
}

void Row::mouseEntered(const platform::ui::Event&) {
    hovering = true;
    setNeedsDisplay();
}

void Row::mouseExited(const platform::ui::Event&) {
    hovering = false;
    setNeedsDisplay();
}

bool Row::mouseDown(const platform::ui::Event&) {
    // On press: the pick may rebuild the gallery and drop this row.
    auto keep = shared_from_this();
    if (onClick) onClick();
    return true;
}

void Row::draw(platform::Context& ctx, const platform::Rect&) {
    if (isChosen || hovering) {
        ctx.setFillColor(isChosen ? Theme::gold().withAlpha(0.10) : Color::separator().withAlpha(0.16));
        ctx.fill(platform::Path::roundedRect(bounds().insetBy(2, 2), 8));
    }
    if (!isLast && !isChosen) {
        ctx.setFillColor(Color::separator());
        ctx.fillRect({14, 0, bounds().width() - 28, 1});
    }
}

DesignGallery::DesignGallery(double width, ItemComposition current,
                             std::function<void(const ItemComposition&)> pick)
    : View(Rect{0, 0, width, height(int(BatteryPresets::all().size()))}), onPick(std::move(pick)),
      current_(std::move(current)) {
    build();
}

void DesignGallery::reload(const ItemComposition& current) {
    current_ = current;
    build();
}

void DesignGallery::build() {
    std::vector<GalleryEntry> entries;
    for (const auto& preset : BatteryPresets::byWidth()) {
        const ItemComposition composition = preset.composition;
        entries.push_back({preset.name, preset.note, int(std::lround(BatteryPresets::width(composition))),
                           composition == current_,
                           [composition](double w) {
                               return ItemPreview::strip(composition, PowerState::draining, w, 30);
                           },
                           // The row lives inside this gallery and dies with it.
                           [this, composition] {
                               if (onPick) onPick(composition);
                           }});
    }
    buildGalleryRows(*this, entries);
}

ReadoutGallery::ReadoutGallery(ReadoutModule m, double width, std::function<void(const ElementIDs&)> pick)
    : View(Rect{0, 0, width, DesignGallery::height(int(m.presets.size()))}), module(std::move(m)),
      onPick(std::move(pick)), current_(ReadoutStore::ids(module)) {
    build();
}

void ReadoutGallery::reload() {
    current_ = ReadoutStore::ids(module);
    build();
}

void ReadoutGallery::build() {
    std::vector<GalleryEntry> entries;
    for (const auto& preset : module.presetsByWidth()) {
        const ElementIDs ids = preset.ids;
        entries.push_back({preset.name, preset.note, module.width(ids), ids == current_,
                           [this, ids](double w) { return ReadoutPreview::strip(module, ids, w, 30); },
                           [this, ids] {
                               if (onPick) onPick(ids);
                           }});
    }
    buildGalleryRows(*this, entries);
}

} // namespace orv
