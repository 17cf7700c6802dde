// The card's words (brand row, title, message and field, scrolled as one
// block) and its outline.
#include "QVMenuKit/DialogWords.hpp"

#include <algorithm>

#include "QVMenuKit/MenuRules.hpp"
#include "QVMenuKit/ScrollIndicator.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::ui::View;

platform::TextLayout qvDialogTextLayout(const std::string& s, const Font& f, const Color& c,
                                        std::optional<double> width, double lineSpacing, double kern) {
    platform::TextAttributes a;
    a.font = f;
    a.color = c;
    a.kern = kern;
    platform::ParagraphStyle ps;
    ps.lineSpacing = lineSpacing;
    return platform::TextLayout(platform::AttributedString(s, a), width, ps);
}

void QVDialogWords::draw(Context& ctx, const Rect&) {
    const QVEnvironmentValues env = card_.env();
    const QVResolved r = env.resolved();
    const QVMenuTheme& t = r.t;
    const double w = bounds().width();
    const auto L = card_.wordsLayout(w);
    Context::Saved saved(ctx);
    ctx.clipToRect(bounds());
    ctx.translate(0, -card_.offset_);
    const QVMenuStyle& style = env.qvMenuStyle;
    if (L.brandHeight > 0) {
        double x = 20;
        if (style.mark) {
            Context::Saved s(ctx);
            const Rect m(x, L.brandTop + (L.brandHeight - 20) / 2, 20, 20);
            ctx.clip(Path::roundedRect(m, 5));
            style.mark->drawIn(ctx, m);
            x += 20 + 8;
        }
        if (style.brand) {
            auto b = qvDialogTextLayout(QVText::upper(*style.brand),
                                        Font::system(card_.brandSize(), FontWeight::Semibold), t.muted, std::nullopt, 0,
                                        0.6);
            b.draw(ctx, {x, L.brandTop + (L.brandHeight - b.size().height) / 2});
        }
    }
    qvDialogTextLayout(card_.content.title, Font::system(card_.titleSize(), FontWeight::Semibold), t.ink, w - 40)
        .draw(ctx, {20, L.titleTop});
    if (!card_.content.message.empty())
        qvDialogTextLayout(card_.content.message, Font::system(card_.bodySize()), t.muted, w - 40,
                           0.4 * card_.bodySize() / (env.qvTouchMetrics ? 17 / 14.5 : 1.0))
            .draw(ctx, {20, L.messageTop});
    if (card_.content.field) {
        const Rect box(20, L.fieldTop, w - 40, L.fieldHeight);
        const bool active = env.qvStaticRender || (card_.field_ && card_.field_->isFirstResponder());
        const Path shape = Path::roundedRect(box, t.radius);
        ctx.setFillColor(t.bg);
        ctx.fill(shape);
        const double lw = r.lineWidth();
        ctx.setStrokeColor(active ? t.accent : r.line());
        ctx.setLineWidth(lw);
        ctx.stroke(Path::roundedRect(box.insetBy(lw / 2, lw / 2), std::max(0.0, t.radius - lw / 2)));
        if (active) {
            ctx.setStrokeColor(t.accentSoft);
            ctx.setLineWidth(6);
            ctx.stroke(shape);
        }
    }
    ctx.translate(0, card_.offset_);
    QVScrollIndicator::draw(ctx, bounds(), L.total, card_.offset_, t.muted);
}

void QVDialogWords::layout() {
    const auto L = card_.wordsLayout(bounds().width());
    if (card_.heading_)
        card_.heading_->setFrame(Rect(20, L.titleTop - card_.offset_, bounds().width() - 40, L.titleHeight));
    if (!card_.field_) return;
    card_.field_->setFrame(Rect(20 + 11, L.fieldTop + 9 - card_.offset_, bounds().width() - 40 - 22,
                                L.fieldHeight - 18));
}

QVDialogOutline::QVDialogOutline(QVDialogCard& card) : View(Rect{}), card_(card) {
    setFlipped(true);
    setIgnoresHits(true);
    setAccessibilityHidden(true);
}

void QVDialogOutline::draw(Context& ctx, const Rect&) {
    const QVResolved r = card_.env().resolved();
    const double lw = r.lineWidth();
    ctx.setStrokeColor(r.line());
    ctx.setLineWidth(lw);
    ctx.stroke(Path::roundedRect(bounds().insetBy(lw / 2, lw / 2), 16 - lw / 2));
}

} // namespace orv
