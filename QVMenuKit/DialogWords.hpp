#pragma once
// Private to the dialog files: the card's scrolled words view, its
// outline, and the text layout they share with the card.
#include <optional>
#include <string>

#include "QVMenuKit/DialogCard.hpp"
#include "platform/graphics/Text.hpp"

namespace orv {

platform::TextLayout qvDialogTextLayout(const std::string& s, const platform::Font& f, const platform::Color& c,
                                        std::optional<double> width, double lineSpacing = 0, double kern = 0);

// Brand row, title, message and field, scrolled as one block.
class QVDialogWords : public platform::ui::View {
public:
    // Clips its subviews too: the field scrolls with the words and must not
    // show over the button row.
    explicit QVDialogWords(QVDialogCard& card) : View(platform::Rect{}), card_(card) {
        setFlipped(true);
        layer().masksToBounds = true;
    }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    void layout() override;

private:
    QVDialogCard& card_;
};

// The card's border, over its content.
class QVDialogOutline : public platform::ui::View {
public:
    explicit QVDialogOutline(QVDialogCard& card);
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    QVDialogCard& card_;
};

} // namespace orv
