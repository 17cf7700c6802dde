#pragma once
// The composer's parts: its fonts and colours, labels, boxes and symbols,
// and its controls (the accent button, the intent cards, the reference
// code's capsule, the close button, the snapshot's thumbnail, the seal and
// the error banner). The banner and the Settings section draw their symbols
// with the same `drawTinted`.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Orvelline/feedback/FeedbackIntent.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

platform::Font fbFont(platform::TextStyle style, platform::FontWeight weight = platform::FontWeight::Regular);
platform::Color fbAccent();
platform::Color fbInk();

// A label sized to its text; with `wrapWidth` it wraps at that width.
std::shared_ptr<platform::ui::TextField> fbLabel(const std::string& text, platform::Font font, platform::Color color,
                                                 double wrapWidth = 0,
                                                 platform::TextAlignment alignment = platform::TextAlignment::Natural);
std::optional<platform::Image> fbSymbol(std::string_view name, double size,
                                        platform::FontWeight weight = platform::FontWeight::Regular,
                                        bool hierarchical = false);
// An image used as a mask, filled with `color` in `rect`.
void drawTinted(platform::Context& ctx, const platform::Image& image, const platform::Rect& rect,
                const platform::Color& color);
// A symbol drawn in a colour, centred in its frame.
std::shared_ptr<platform::ui::View> fbSymbolView(std::string_view name, double size, platform::Color color,
                                                 platform::FontWeight weight = platform::FontWeight::Regular);
std::shared_ptr<platform::ui::View> fbBox(platform::Rect frame, double radius, std::optional<platform::Color> fill,
                                          double border = 0, std::optional<platform::Color> borderColor = std::nullopt);

// The prominent accent button: an accent fill, its title semibold in the
// accent ink, a spinner beside it while busy.
class FbAccentButton : public platform::ui::Button {
public:
    explicit FbAccentButton(platform::Rect frame);
    bool busy = false;
    void draw(platform::Context& ctx, const platform::Rect&) override;
};

// One intent card: a symbol disc over the card's text, selected or not.
class FbIntentCard : public platform::ui::Button {
public:
    FbIntentCard(platform::Rect frame, FeedbackIntent intent, bool selected);
    bool isFlipped() const override { return true; }
    void draw(platform::Context& ctx, const platform::Rect&) override;
    static double height();

private:
    FeedbackIntent intent_;
    bool selected_;
};

// The reference code on a capsule, with the copy symbol or the check mark.
class FbCodeButton : public platform::ui::Button {
public:
    FbCodeButton(const std::string& code, bool copied);
    void draw(platform::Context& ctx, const platform::Rect&) override;

private:
    platform::AttributedString codeText() const;
    bool copied_;
};

// A snapshot's picture filling a square, clipped to rounded corners; none
// for bytes that are no picture.
std::shared_ptr<platform::ui::View> fbThumbnail(const std::string& bytes, double side);
// The success page's seal: the check-mark seal on a pale accent disc.
std::shared_ptr<platform::ui::View> fbSeal(platform::Color accent);
// The reward line under the form: the service's line, the store-credit
// sentence and a "How it works" link.
std::shared_ptr<platform::ui::View> fbRewardLine(const std::string& line, double width, platform::Color accent,
                                                 std::function<void()> howItWorks);
// A symbol and a short note, centred in `width` (the success page's
// word that the picture did not upload).
std::shared_ptr<platform::ui::View> fbNoteRow(const std::string& text, double width);
// The orange banner under the form with the error's words.
std::shared_ptr<platform::ui::View> fbErrorBanner(const std::string& text, double width);

} // namespace orv
