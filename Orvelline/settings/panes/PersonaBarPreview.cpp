#include "Orvelline/settings/panes/PersonaBarPreview.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/OrvellineMark.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/panes/PersonaImages.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"

namespace orv {

using platform::Rect;

namespace {

platform::AttributedString styled(const std::string& text, double size, const platform::Color& color) {
    platform::TextAttributes a;
    a.font = Theme::ui(size, platform::FontWeight::Medium);
    a.color = color;
    return platform::AttributedString(text, a);
}

} // namespace

PersonaBarPreview::PersonaBarPreview(PersonaPlan plan, std::optional<double> laptopRoom,
                                     std::map<std::string, platform::Image> images,
                                     const std::vector<BarEntry>& entries)
    : plan_(std::move(plan)), laptopRoom_(laptopRoom), images_(std::move(images)) {
    for (const BarEntry& e : entries) entries_.emplace(e.key, e); // the first of a key wins
    setFlipped(true);
    setAccessibilityRole("AXImage");
    setAccessibilityLabel(describe(plan_));
}

std::string PersonaBarPreview::describe(const PersonaPlan& plan) {
    std::string text = "Right to left: ";
    bool firstGroup = true;
    for (const PersonaPlan::Group& group : plan.groups()) {
        if (!firstGroup) text += "; ";
        firstGroup = false;
        text += std::string(title(group.cluster)) + ": ";
        for (size_t i = 0; i < group.icons.size(); ++i) text += (i ? ", " : "") + group.icons[i].entry.name;
    }
    return text;
}

bool PersonaBarPreview::usualShape(const platform::Size& p) { return p.height <= 40 && p.width >= 0.6 * p.height; }

const BarEntry& PersonaBarPreview::entryFor(const PlannedIcon& icon) const {
    auto it = entries_.find(icon.entry.key);
    return it != entries_.end() ? it->second : icon.entry;
}

double PersonaBarPreview::displayWidth(const BarEntry& entry) const {
    auto it = images_.find(entry.key);
    if (it != images_.end() && usualShape(it->second.size())) return entry.width;
    return std::min(entry.width, narrowCap);
}

PersonaBarPreview::Layout PersonaBarPreview::layout(double W) const {
    Layout out;
    std::vector<BarEntry> pinned;
    for (const PlannedIcon& icon : plan_.icons)
        if (icon.why.kind == PlannedIcon::Why::Kind::pinned && !StageOrder::pinnedBySystem.count(icon.entry.key))
            pinned.push_back(entryFor(icon));
    double P = 0;
    for (const BarEntry& e : pinned) P += displayWidth(e);

    const std::vector<PersonaPlan::Group> groups = plan_.groups();
    double G = 0;
    for (const auto& g : groups)
        for (const PlannedIcon& icon : g.icons) G += displayWidth(entryFor(icon)) + 2;
    const double gaps = std::max(0.0, static_cast<double>(groups.size()) - 1);

    double L = rightMargin;
    if (laptopRoom_) {
        const double span = P + *laptopRoom_ + PersonaPlanner::buttonWidth + 44 + 12;
        const double fit = std::min((W - 2 * rightMargin - notchWidth) / span, 1.0);
        L = (W - rightMargin) - span * fit;
        out.notch = Rect{L - notchWidth, bandY, notchWidth, notchHeight};
    }
    const size_t hidden = plan_.hidden().size();

    const double available = (W - rightMargin) - L - (hidden > 0 ? waitingReserve : 0);
    const double natural = P + 8 + G + 12 * gaps + 6 + PersonaPlanner::buttonWidth + 6;
    const double c = available < 0 ? 0 : std::min(available / natural, 1.0);
    out.scale = c;

    double x = W - rightMargin;
    for (auto it = pinned.rbegin(); it != pinned.rend(); ++it) {
        const double w = c * displayWidth(*it);
        x -= w;
        out.pinned.push_back({*it, Rect{x, bandY, w, bandHeight}});
    }
    x -= 8 * c;

    struct Candidate {
        BarCluster cluster;
        Rect bracket;
    };
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) x -= 12 * c;
        const double R = x;
        for (const PlannedIcon& icon : groups[i].icons) {
            const BarEntry& entry = entryFor(icon);
            const double w = c * displayWidth(entry);
            x -= w;
            out.icons.push_back({entry, Rect{x, bandY, w, bandHeight}});
            x -= 2 * c;
        }
        const Rect bracket{x + 2 * c, 37, R - x - 2 * c, 1};
        out.brackets.push_back(bracket);
        candidates.push_back({groups[i].cluster, bracket});
    }

    out.button = Rect{x - 6 * c - PersonaPlanner::buttonWidth * c, bandY, PersonaPlanner::buttonWidth * c, bandHeight};
    out.curtainX = out.button.minX() - 6;

    if (hidden > 0) {
        auto text = styled("+" + std::to_string(hidden) + " behind the curtain", 10, Chrome::muted());
        const platform::Size size = platform::TextLayout(text).size();
        const double nx = out.curtainX - 8 - size.width;
        const bool fits = out.notch ? nx > out.notch->maxX() + 4 : nx > 8;
        if (fits) out.waiting = Note{std::move(text), {nx, 18 - size.height / 2}};
    }

    constexpr double unbounded = std::numeric_limits<double>::infinity();
    double laneLeft[2] = {unbounded, unbounded};
    double bottom = 38;
    for (const Candidate& cand : candidates) {
        auto text = styled(shortTitle(cand.cluster), 10, Theme::caption());
        const platform::Size size = platform::TextLayout(text).size();
        const double tw = size.width, th = size.height;
        const Rect& B = cand.bracket;
        const double cx = std::min(W - 4 - tw, B.midX() - tw / 2);
        int lane = -1;
        if (cx + tw + 6 <= laneLeft[0]) lane = 0;
        else if (cx + tw + 6 <= laneLeft[1]) lane = 1;
        if (lane < 0) continue;
        const double y = B.maxY() + 5 + (lane == 1 ? th + 2 : 0);
        std::optional<Rect> leader;
        if (lane == 1 || tw > B.width() + 8) leader = Rect{B.midX(), B.maxY(), 1, y + 1 - B.maxY()};
        out.captions.push_back({std::move(text), {cx, y}, leader, lane});
        laneLeft[lane] = cx;
        bottom = std::max(bottom, y + th);
    }
    out.height = std::ceil(bottom + 4);
    return out;
}

void PersonaBarPreview::drawIcon(platform::Context& ctx, const BarEntry& entry, const Rect& rect, double alpha) const {
    auto it = images_.find(entry.key);
    if (it != images_.end()) {
        const platform::Image picture =
            it->second.isTemplate() ? PersonaImages::tinted(it->second, PersonaImages::tintColor()) : it->second;
        const platform::Size s = picture.size();
        if (usualShape(s)) {
            const double k = std::min({rect.height() / std::max(s.height, 1.0), rect.width() / std::max(s.width, 1.0), 1.0});
            const double w = s.width * k, h = s.height * k;
            ctx.drawImage(picture, {rect.midX() - w / 2, rect.midY() - h / 2, w, h}, alpha);
        } else {
            const double side = std::min(rect.width() - 2, 16.0);
            ctx.drawImage(picture, {rect.midX() - side / 2, rect.midY() - side / 2, side, side}, alpha);
        }
        return;
    }
    platform::ParagraphStyle style;
    style.lineBreak = platform::LineBreakMode::TruncateTail;
    style.maximumLines = 1;
    const Rect box{rect.minX() + 1, rect.midY() - 6, rect.width() - 2, 12};
    const platform::TextLayout name(styled(entry.name, 9, Chrome::ink().withAlpha(alpha)), std::max(0.0, box.width()),
                                    style);
    platform::Context::Saved saved(ctx);
    ctx.clipToRect(box);
    name.draw(ctx, box.origin);
}

void PersonaBarPreview::draw(platform::Context& ctx, const Rect&) {
    const platform::Appearance look = effectiveAppearance();
    const platform::Appearance::Scope scope(look);
    platform::Context::Saved saved(ctx);
    ctx.setAppearance(look);
    const Layout lay = layout(bounds().width());

    const platform::Path band = platform::Path::roundedRect({0, bandY, bounds().width(), bandHeight}, 8);
    ctx.setFillColor(Chrome::slab());
    ctx.fill(band);
    ctx.setStrokeColor(Chrome::line());
    ctx.setLineWidth(1);
    ctx.stroke(band);

    if (lay.notch) {
        const platform::Path notch = platform::Path::roundedRect(*lay.notch, 9);
        ctx.setFillColor(platform::Color::black());
        ctx.fill(notch);
        ctx.setStrokeColor(platform::Color::white(0.55, 0.7));
        ctx.stroke(notch);
        const platform::TextLayout word(styled("notch", 9, platform::Color::white(0.75)));
        const platform::Size s = word.size();
        word.draw(ctx, {lay.notch->midX() - s.width / 2, lay.notch->midY() - s.height / 2});
    }

    for (const Placed& p : lay.pinned) drawIcon(ctx, p.entry, p.rect, 0.45);
    for (const Placed& p : lay.icons) drawIcon(ctx, p.entry, p.rect, 1);

    ctx.setFillColor(Chrome::gold().withAlpha(0.8));
    for (const Rect& b : lay.brackets) {
        ctx.fillRect(b);
        ctx.fillRect({b.minX(), b.minY() - 3, 1, 4});
        ctx.fillRect({b.maxX() - 1, b.minY() - 3, 1, 4});
    }
    for (const Caption& caption : lay.captions) {
        if (caption.leader) ctx.fillRect(*caption.leader);
        platform::TextLayout(caption.text).draw(ctx, caption.origin);
    }

    drawOrvellineMark(ctx, {lay.button.midX() - 7, lay.button.midY() - 7, 14, 14}, Chrome::ink(), false, false);
    ctx.setFillColor(Chrome::muted().withAlpha(0.6));
    ctx.fillRect({lay.curtainX, 10, 1, 16});
    if (lay.waiting) platform::TextLayout(lay.waiting->text).draw(ctx, lay.waiting->origin);
}

} // namespace orv
