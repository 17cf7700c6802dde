// The dialog's text field: Return answers through the card.
#include "QVMenuKit/DialogField.hpp"

#include <algorithm>

#include "QVMenuKit/DialogCard.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Text.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::Rect;
using platform::ui::Event;
namespace keycode = platform::ui::keycode;

QVDialogField::QVDialogField(QVDialogCard& card) : TextField(Rect{}), card_(card) {
    setFlipped(true);
    setEditable(true);
    setSelectable(true);
    setBezeled(false);
    onTextChange = [this](TextField& f) { card_.setText(f.text()); };
}

bool QVDialogField::keyDown(const Event& e) {
    if (e.keyCode == keycode::returnKey || e.keyCode == keycode::enter) {
        auto keep = card_.shared_from_this();
        const bool confirms = card_.content.keys().fieldReturn == QVDialogKeys::Button::confirm;
        card_.fire(confirms ? QVDialogResult::confirmed(card_.text()) : QVDialogResult::canceled());
        return true;
    }
    return TextField::keyDown(e);
}

void QVDialogField::draw(Context& ctx, const Rect&) {
    const QVEnvironmentValues env = card_.env();
    const QVMenuTheme& t = env.qvMenuStyle.theme(env.colorScheme);
    const bool still = env.qvStaticRender;
    const std::string& shown = still ? card_.content.field->initial : text();
    const std::string& placeholderText = card_.content.field->placeholder;
    const bool empty = shown.empty();
    // A live field shows its placeholder while empty; a still one in muted.
    const std::string s = empty ? placeholderText : shown;
    const Color c = empty ? t.muted : t.ink;
    platform::TextAttributes a;
    a.font = Font::system(card_.fieldSize());
    a.color = c;
    platform::ParagraphStyle ps;
    ps.lineBreak = platform::LineBreakMode::TruncateTail;
    ps.maximumLines = 1;
    platform::TextLayout layout(platform::AttributedString(s, a), std::max(1.0, bounds().width()), ps);
    layout.draw(ctx, {0, bounds().midY() - layout.size().height / 2});
    if (!still && isFirstResponder()) {
        const double x = empty ? 0 : std::min(bounds().width() - 1, layout.size().width + 1);
        ctx.setFillColor(t.ink);
        ctx.fillRect(Rect(x, bounds().midY() - card_.fieldSize() * 0.6, 1, card_.fieldSize() * 1.2));
    }
}

} // namespace orv
