// The larger bands: heroes, strips, meters and the history graph.
#include <algorithm>
#include <cmath>

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"

namespace orv::Panel {

using namespace platform;
using ui::View;

namespace {

ViewPtr heroBand(double w, double h) { return std::make_shared<View>(Rect{0, 0, w, h}); }

std::shared_ptr<ui::ImageView> glyphView(const Image& image, Rect frame, const std::optional<Color>& tint) {
    auto iv = std::make_shared<ui::ImageView>(frame);
    iv->setImage(image);
    iv->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    iv->setContentTintColor(tint.value_or(Color::label()));
    return iv;
}

std::shared_ptr<ui::Box> verticalRule(Rect frame) {
    auto b = ui::Box::card(frame, Color::separator());
    return b;
}

// The value figure and its "%" beside it.
void valueWithPercent(View& v, const std::string& value, const Font& font, Rect at, double maxWidth,
                      const Font& unitFont, double unitGap, double unitY, double unitH) {
    auto val = label(value, font, Color::label());
    const double vw = std::min(maxWidth, val->frame().size.width);
    val->setFrame({at.minX(), at.minY(), vw, at.size.height});
    v.addSubview(val);
    auto pct = label("%", unitFont, Color::secondaryLabel());
    pct->setFrame({val->frame().maxX() + unitGap, unitY, pct->frame().size.width, unitH});
    v.addSubview(pct);
}

} // namespace

std::optional<Image> deviceGlyph(const std::string& name, std::optional<double> pointSize, FontWeight weight,
                                 const std::string& description) {
    return DeviceGlyph::image(name, pointSize, weight, description);
}

ViewPtr hero(const std::optional<std::string>& symbol, const std::string& value, const std::string& unit,
             const std::string& caption, double w, const std::optional<Color>& symbolTint, bool fitValue) {
    auto v = heroBand(w, 62);
    double valueX = 16;
    if (symbol) {
        if (auto img = symbols::symbol(*symbol, symbols::Configuration{}, caption)) {
            v->addSubview(glyphView(*img, {16, 20, 30, 26}, symbolTint));
            valueX = 54;
        }
    }
    const double room = w - valueX - 16;
    const Font font = fitValue ? fittedNameFont(value, room) : Font::monospacedDigit(30);
    auto val = label(value, font, Color::label(), LineBreakMode::TruncateMiddle);
    val->setFrame({valueX, 18, std::min(room, val->frame().size.width), 34});
    if (fitValue) val->setIdentifier(heroNameId);
    v->addSubview(val);
    if (!unit.empty()) {
        auto u = label(unit, Theme::ui(13), Color::secondaryLabel());
        u->setFrame({val->frame().maxX() + 3, 24, u->frame().size.width, 16});
        v->addSubview(u);
    }
    // A caption that does not fit on one line (an error's reason) takes a
    // second one rather than being cut.
    const Font captionFont = Theme::ui(12);
    const bool wraps = !fits(caption, captionFont, w - 32 - 2 * ui::TextField::textInset);
    auto cap = label(caption, captionFont, Color::secondaryLabel(), wraps ? LineBreakMode::WordWrap
                                                                           : LineBreakMode::TruncateTail);
    if (wraps) {
        cap->setMaximumNumberOfLines(2);
        for (const auto& sub : v->subviews()) sub->setFrameOrigin({sub->frame().minX(), sub->frame().minY() + 15});
        v->setFrameSize({w, 77});
    }
    cap->setFrame({16, 2, w - 32, wraps ? 30.0 : 15.0});
    v->addSubview(cap);
    return v;
}

ViewPtr heroDate(const std::string& title, const std::optional<std::string>& sub, double w) {
    const double h = sub ? 46 : 34;
    auto v = heroBand(w, h);
    // A long date shrinks down to 13 pt before anything of it is cut.
    const double room = w - 32 - 2 * ui::TextField::textInset;
    double size = 17;
    while (size > 13 && !fits(title, Theme::serif(size, FontWeight::Medium), room)) size -= 0.5;
    auto t = label(title, Theme::serif(size, FontWeight::Medium), Color::label());
    t->setFrame({16, h - 27, w - 32, 22});
    v->addSubview(t);
    if (sub) {
        auto s = label(*sub, Font::monospacedDigit(10.5), Theme::caption());
        s->setFrame({16, 5, w - 32, 13});
        v->addSubview(s);
    }
    return v;
}

ViewPtr splitHero(const HeroSide& left, const HeroSide& right, double w) {
    const double c = (w - 32) / 2, inner = c - 12, nameW = c - 40;
    const Font nameFont = Theme::ui(12);
    // A name label draws inside its text inset: the name is fitted to that.
    const double nameRoom = nameW - 2 * platform::ui::TextField::textInset;
    const std::vector<std::string> names[2] = {fitName(left.name, nameFont, nameRoom),
                                               fitName(right.name, nameFont, nameRoom)};
    const double extra = (names[0].size() > 1 || names[1].size() > 1) ? 14 : 0;
    auto v = heroBand(w, 84 + extra);
    const HeroSide* sides[2] = {&left, &right};
    for (int i = 0; i < 2; ++i) {
        const HeroSide& s = *sides[i];
        const double x = 16 + c * i + (i == 1 ? 12 : 0);
        if (auto img = deviceGlyph(s.symbol, std::nullopt, FontWeight::Regular, s.name))
            v->addSubview(glyphView(*img, {x, 60 + extra, 22, 18}, s.tint));
        for (auto& l : nameLabels(names[i], nameFont, x + 28, 61 + extra, nameW, 14)) v->addSubview(l);
        valueWithPercent(*v, s.value, Font::monospacedDigit(28), {x, 22, 0, 34}, 1e9, Theme::ui(13), 3, 27, 16);
        auto cap = label(s.caption, Theme::ui(12), Color::secondaryLabel());
        cap->setFrame({x, 2, inner, 15});
        v->addSubview(cap);
    }
    v->addSubview(verticalRule({c + 16, 4, 1, 72}));
    return v;
}

double triColumnWidth(double w) { return (w - 32 - 2 * triGap) / 3; }

ViewPtr triHero(const std::vector<HeroSide>& all, double w) {
    const std::vector<HeroSide> sides(all.begin(), all.begin() + long(std::min<size_t>(all.size(), 3)));
    const double c = triColumnWidth(w);
    const Font nameFont = Theme::ui(11);
    std::vector<std::vector<std::string>> names;
    bool twoLines = false;
    for (const auto& s : sides) {
        names.push_back(fitName(s.name, nameFont, c - 2 * platform::ui::TextField::textInset));
        twoLines = twoLines || names.back().size() > 1;
    }
    const double extra = twoLines ? 13 : 0;
    auto v = heroBand(w, triHeroHeight + extra);
    for (size_t i = 0; i < sides.size(); ++i) {
        const HeroSide& s = sides[i];
        const double x = 16 + (c + triGap) * double(i);
        if (i > 0) v->addSubview(verticalRule({x - 6, 6, 1, 100}));
        if (auto img = deviceGlyph(s.symbol, std::nullopt, FontWeight::Regular, s.name))
            v->addSubview(glyphView(*img, {x, 90 + extra, 22, 18}, s.tint));
        for (auto& l : nameLabels(names[i], nameFont, x, 72 + extra, c, 13)) v->addSubview(l);
        valueWithPercent(*v, s.value, Font::monospacedDigit(26), {x, 36, 0, 32}, c - 14, Theme::ui(12), 2, 41, 15);
        auto cap = label(s.caption, Theme::ui(11), Color::secondaryLabel(), LineBreakMode::WordWrap);
        cap->setMaximumNumberOfLines(2);
        cap->setFrame({x, 2, c, 30});
        v->addSubview(cap);
    }
    return v;
}

ViewPtr strip(const std::vector<StripItem>& items, double w) {
    auto v = heroBand(w, 56);
    if (items.empty()) return v;
    const double cw = (w - 32) / double(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const double x = 16 + cw * double(i);
        auto place = [&](const std::string& t, const Font& f, const Color& c, double y) {
            auto l = label(t, f, c);
            l->setAlignment(TextAlignment::Center);
            l->setFrame({x, y, cw, 16});
            v->addSubview(l);
        };
        place(items[i].top, Theme::ui(11), Color::secondaryLabel(), 38);
        place(items[i].mid, Font::monospacedDigit(14, FontWeight::Medium), Color::label(), 19);
        place(items[i].bottom, Theme::ui(10), Color::tertiaryLabel(), 3);
    }
    return v;
}

ViewPtr meter(const std::string& labelText, double fraction, const std::string& value, double w) {
    auto v = heroBand(w, 34);
    auto l = label(labelText, Theme::ui(12.5), Color::label());
    l->setFrame({16, 17, w - 32 - 80, 15});
    v->addSubview(l);
    auto val = label(value, Font::monospacedDigit(12.5, FontWeight::Medium), Color::secondaryLabel());
    val->setAlignment(TextAlignment::Right);
    val->setFrame({w - 16 - 76, 17, 76, 15});
    v->addSubview(val);
    auto track = std::make_shared<View>(Rect{16, 8, w - 32, 5});
    track->layer().backgroundColor = Color::quaternaryLabel();
    track->layer().cornerRadius = 2.5;
    const double f = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    auto fill = std::make_shared<View>(Rect{0, 0, f * (w - 32), 5});
    fill->layer().cornerRadius = 2.5;
    fill->layer().backgroundColor =
        f > 0.9 ? Color::systemRed() : f > 0.75 ? Color::systemOrange() : Color::secondaryLabel();
    fill->setIdentifier("meter-fill");
    track->addSubview(fill);
    v->addSubview(track);
    return v;
}

// ---- Graph -------------------------------------------------------------------------------

GraphView::GraphView(std::vector<double> values, Rect frame, double inset, Color accent)
    : View(frame), values_(std::move(values)), inset_(inset), accent_(std::move(accent)) {}

std::vector<Point> GraphView::points() const {
    const size_t n = values_.size();
    const Rect b = bounds();
    const double pw = b.size.width - 2 * inset_, ph = b.size.height - 14;
    if (n < 2 || pw <= 0 || ph <= 0) return {};
    std::vector<Point> out;
    for (size_t i = 0; i < n; ++i) {
        const double v = std::isnan(values_[i]) ? 0 : std::clamp(values_[i], 0.0, 100.0);
        out.push_back({inset_ + pw * double(i) / double(n - 1), 7 + ph * v / 100});
    }
    return out;
}

void GraphView::draw(Context& ctx, const Rect&) {
    const auto pts = points();
    if (pts.empty()) return;
    const Rect b = bounds();
    const double pw = b.size.width - 2 * inset_, ph = b.size.height - 14;
    Path line;
    line.moveTo(pts.front());
    for (size_t i = 1; i < pts.size(); ++i) line.lineTo(pts[i]);

    Path area = line;
    area.lineTo({inset_ + pw, 7}).lineTo({inset_, 7}).close();
    {
        Context::Saved keep(ctx);
        ctx.clip(area);
        // Strongest at the top, fading downward.
        ctx.fillLinearGradient(Path::rect(b), {b.minX(), b.maxY()}, {b.minX(), b.minY()},
                               {{accent_.withAlpha(0.28), 0}, {accent_.withAlpha(0.02), 1}});
    }
    ctx.setStrokeColor(accent_);
    ctx.setLineWidth(1.5);
    ctx.setLineJoin(LineJoin::Round);
    ctx.stroke(line);

    ctx.setStrokeColor(Color::separator());
    ctx.setLineWidth(0.5);
    ctx.stroke(Path::line({inset_, 7 + ph / 2}, {inset_ + pw, 7 + ph / 2}));
}

std::shared_ptr<GraphView> graph(const std::vector<double>& values, double w, double height,
                                 const std::optional<Color>& accent) {
    return std::make_shared<GraphView>(values, Rect{0, 0, w, height}, 16, accent.value_or(Theme::gold()));
}

} // namespace orv::Panel
