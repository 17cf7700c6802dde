#include "platform/graphics/Context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/graphics/PictureMemory.hpp"
#include "platform/graphics/internal/ContextImpl.hpp"

namespace platform {

namespace cairo_bridge {

bool setSource(cairo_t* cr, const Color& c, const Appearance& appearance, double alpha) {
    auto rgba = c.resolve(appearance);
    if (!rgba) return false;
    cairo_set_source_rgba(cr, rgba->r, rgba->g, rgba->b, rgba->a * alpha);
    return true;
}

cairo_operator_t op(CompositeOp o) {
    switch (o) {
    case CompositeOp::SourceOver: return CAIRO_OPERATOR_OVER;
    case CompositeOp::Copy: return CAIRO_OPERATOR_SOURCE;
    case CompositeOp::Clear: return CAIRO_OPERATOR_CLEAR;
    case CompositeOp::SourceIn: return CAIRO_OPERATOR_IN;
    case CompositeOp::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case CompositeOp::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case CompositeOp::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case CompositeOp::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case CompositeOp::Xor: return CAIRO_OPERATOR_XOR;
    case CompositeOp::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case CompositeOp::Screen: return CAIRO_OPERATOR_SCREEN;
    }
    return CAIRO_OPERATOR_OVER;
}

bool isUnbounded(CompositeOp o) {
    return o == CompositeOp::Copy || o == CompositeOp::SourceIn || o == CompositeOp::DestinationIn;
}

} // namespace cairo_bridge

namespace {

// The radius of each of the three box blurs that stand for a Gaussian of
// `sigma`; 0 for none. A blurred pixel takes in three radii on each side.
int boxRadius(double sigma) {
    if (sigma < 0.5) return 0;
    return std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
}

size_t& masksBlurred() {
    thread_local size_t count = 0;
    return count;
}

// Three box blurs approximate a Gaussian of the given standard deviation.
void blurAlpha(cairo_surface_t* mask, double sigma) {
    const int r = boxRadius(sigma);
    if (r == 0) return;
    ++masksBlurred();
    cairo_surface_flush(mask);
    int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    int stride = cairo_image_surface_get_stride(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    if (w <= 0 || h <= 0) return;
    const int win = 2 * r + 1;
    // Window sums never pass 255 × win; the quotients come from a table.
    std::vector<unsigned char> quotient(size_t(255 * win + 1));
    for (size_t s = 0; s < quotient.size(); ++s) quotient[s] = (unsigned char)(s / size_t(win));
    // Shapes blur into long runs of equal rows (a card's straight sides):
    // a row whose window holds what the previous row's held is a copy.
    std::vector<unsigned char> line(size_t(w) * h), previous(static_cast<size_t>(w));
    std::vector<int> sums(static_cast<size_t>(w));
    auto horizontal = [&] {
        for (int y = 0; y < h; ++y) {
            unsigned char* row = data + size_t(y) * stride;
            if (y > 0 && std::equal(row, row + w, previous.begin())) {
                std::copy(row - stride, row - stride + w, row);
                continue;
            }
            std::copy(row, row + w, previous.begin());
            int sum = 0;
            for (int i = 0; i <= r && i < w; ++i) sum += previous[size_t(i)];
            for (int i = 0; i < w; ++i) {
                row[i] = quotient[size_t(sum)];
                int add = i + r + 1, sub = i - r;
                sum += (add < w ? previous[size_t(add)] : 0) - (sub >= 0 ? previous[size_t(sub)] : 0);
            }
        }
    };
    // Every column at once, row by row, so the passes walk memory in order.
    auto vertical = [&] {
        for (int y = 0; y < h; ++y) std::copy(data + size_t(y) * stride, data + size_t(y) * stride + w, &line[size_t(y) * w]);
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = 0; y <= r && y < h; ++y)
            for (int x = 0; x < w; ++x) sums[size_t(x)] += line[size_t(y) * w + x];
        bool unchanged = false; // the sums are those of the row above
        for (int y = 0; y < h; ++y) {
            unsigned char* out = data + size_t(y) * stride;
            if (unchanged)
                std::copy(out - stride, out - stride + w, out);
            else
                for (int x = 0; x < w; ++x) out[x] = quotient[size_t(sums[size_t(x)])];
            const int add = y + r + 1, sub = y - r;
            const unsigned char* in = add < h ? &line[size_t(add) * w] : nullptr;
            const unsigned char* gone = sub >= 0 ? &line[size_t(sub) * w] : nullptr;
            unchanged = in && gone ? std::equal(in, in + w, gone) : !in && !gone;
            if (unchanged) continue;
            if (in)
                for (int x = 0; x < w; ++x) sums[size_t(x)] += in[x];
            if (gone)
                for (int x = 0; x < w; ++x) sums[size_t(x)] -= gone[x];
        }
    };
    for (int k = 0; k < 3; ++k) {
        horizontal();
        vertical();
    }
    cairo_surface_mark_dirty(mask);
}

// A mask's rows with runs of equal rows stored once: shapes blur into long
// runs of them (a card's straight sides), so a card's mask takes little room.
struct Rows {
    int width = 0, height = 0;
    std::vector<int> counts;      // how many equal rows each stored row stands for
    std::vector<unsigned char> bytes; // width bytes per stored row
    friend bool operator==(const Rows&, const Rows&) = default;
};

Rows rowsOf(cairo_surface_t* mask) {
    cairo_surface_flush(mask);
    Rows out;
    out.width = cairo_image_surface_get_width(mask), out.height = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const size_t w = size_t(out.width);
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* row = data + size_t(y) * stride;
        if (y > 0 && std::memcmp(row, row - stride, w) == 0) {
            ++out.counts.back();
            continue;
        }
        out.counts.push_back(1);
        out.bytes.insert(out.bytes.end(), row, row + w);
    }
    return out;
}

void writeRows(cairo_surface_t* mask, const Rows& rows) {
    cairo_surface_flush(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    const size_t w = size_t(rows.width);
    int y = 0;
    for (size_t i = 0; i < rows.counts.size(); ++i)
        for (int k = 0; k < rows.counts[i]; ++k, ++y) std::memcpy(data + size_t(y) * stride, &rows.bytes[i * w], w);
    cairo_surface_mark_dirty(mask);
}

// Blurred masks by what was blurred, newest first: the same shape drawn
// again (every frame of a settings card) is not blurred again. Bounded in
// bytes; per thread, as drawing is.
struct BlurEntry {
    Rows coverage;
    double sigma;
    Rows blurred;
    size_t bytes() const { return coverage.bytes.size() + blurred.bytes.size(); }
};

std::vector<BlurEntry>& blurredMasks() {
    thread_local std::vector<BlurEntry> remembered;
    return remembered;
}

void blurAlphaRemembered(cairo_surface_t* mask, double sigma) {
    constexpr size_t kBudget = size_t(4) << 20;
    auto& remembered = blurredMasks();
    if (sigma < 0.5) return;
    Rows coverage = rowsOf(mask);
    for (size_t i = 0; i < remembered.size(); ++i) {
        if (remembered[i].sigma != sigma || !(remembered[i].coverage == coverage)) continue;
        writeRows(mask, remembered[i].blurred);
        std::rotate(remembered.begin(), remembered.begin() + long(i), remembered.begin() + long(i) + 1);
        return;
    }
    blurAlpha(mask, sigma);
    BlurEntry entry{std::move(coverage), sigma, rowsOf(mask)};
    if (entry.bytes() > kBudget / 4) return; // a shape with few equal rows: not worth keeping
    remembered.insert(remembered.begin(), std::move(entry));
    size_t total = 0, keep = 0;
    while (keep < remembered.size() && (total += remembered[keep].bytes()) <= kBudget) ++keep;
    remembered.resize(keep);
}

// Rectangles (mask pixels) of `mask` that are fully opaque: in each row the
// first run of at least `minRun` opaque pixels, equal runs of adjacent rows
// joined. A shape drawn over its own shadow hides the shadow there.
struct PixelBox {
    int x, y, w, h;
};
std::vector<PixelBox> opaqueRuns(cairo_surface_t* mask, int minRun) {
    std::vector<PixelBox> out;
    cairo_surface_flush(mask);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const auto opaqueEnd = [w](const unsigned char* row, int x) {
        // Eight at a time through the long runs inside a shape.
        for (; x + 8 <= w; x += 8) {
            uint64_t v;
            std::memcpy(&v, row + x, 8);
            if (v != ~uint64_t(0)) break;
        }
        while (x < w && row[x] == 255) ++x;
        return x;
    };
    int x0 = 0, x1 = 0; // the previous row's run
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + size_t(y) * stride;
        // Shapes have long runs of equal rows: those keep the run found above.
        const bool same = y > 0 && std::memcmp(row, row - stride, size_t(w)) == 0;
        if (!same) {
            x0 = x1 = 0;
            for (int x = 0; x < w;) {
                const void* hit = std::memchr(row + x, 255, size_t(w - x));
                if (!hit) break;
                x = int(static_cast<const unsigned char*>(hit) - row);
                const int end = opaqueEnd(row, x);
                if (end - x >= minRun) {
                    x0 = x, x1 = end;
                    break;
                }
                x = end;
            }
        }
        if (x1 <= x0) continue;
        if (!out.empty() && out.back().x == x0 && out.back().w == x1 - x0 && out.back().y + out.back().h == y)
            ++out.back().h;
        else
            out.push_back({x0, y, x1 - x0, 1});
    }
    return out;
}

// Blurred shadows of filled paths by the fill's exact placement on the
// target (path, transform, rule, alpha, clip), newest first: a card drawn
// again in the same place finds its shadow without being drawn twice.
// Bounded in bytes; per thread, as drawing is.
struct FillShadow {
    std::vector<double> key;
    Rows blurred;
    std::vector<PixelBox> hidden;
    size_t bytes() const { return key.size() * sizeof(double) + blurred.bytes.size() + hidden.size() * sizeof(PixelBox); }
};

std::vector<FillShadow>& fillShadows() {
    thread_local std::vector<FillShadow> remembered;
    return remembered;
}

void rememberFillShadow(FillShadow entry) {
    constexpr size_t kBudget = size_t(4) << 20;
    if (entry.bytes() > kBudget / 4) return; // a shape with few equal rows: not worth keeping
    auto& remembered = fillShadows();
    remembered.insert(remembered.begin(), std::move(entry));
    size_t total = 0, keep = 0;
    while (keep < remembered.size() && (total += remembered[keep].bytes()) <= kBudget) ++keep;
    remembered.resize(keep);
}

// An A8 surface of w × h whose pixels are left as they were: on an image
// target, one buffer per thread reused from frame to frame, so a shadow's
// mask costs no fresh pages; elsewhere (a recording keeps what it is given)
// a surface of its own.
std::vector<unsigned char>& scratchBuffer() {
    thread_local std::vector<unsigned char> buffer;
    return buffer;
}

cairo_surface_t* scratchMask(cairo_t* cr, int w, int h) {
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE)
        return cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    constexpr size_t kMost = size_t(8) << 20;
    auto& buffer = scratchBuffer();
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    const size_t need = size_t(stride) * size_t(h);
    if (need > kMost) return cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (buffer.size() < need) buffer.resize(need);
    return cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_A8, w, h, stride);
}

// One axis of a shadow mask made from a smaller one (nine slices): small
// column (row) `at` stands for itself and `repeat` more after it.
struct Slice {
    int at = 0, repeat = 0;
    int from(int whole) const { return whole < at ? whole : whole < at + repeat ? at : whole - repeat; }
    // The whole mask's pixels that a run of the small one's stands for.
    std::pair<int, int> widened(int start, int length) const {
        if (start + length <= at) return {start, length};
        if (start > at) return {start + repeat, length};
        return {start, length + repeat};
    }
};

// The widest gap between a path's coordinates on one axis (device pixels)
// that only straight lines along the other axis cross, as a card's sides
// cross the middle of it: every pixel column (row) inside is covered alike.
std::optional<std::pair<double, double>> straightBand(const std::vector<Path::Element>& elements, bool alongX) {
    const auto on = [alongX](Point p) { return alongX ? p.x : p.y; };
    const auto across = [alongX](Point p) { return alongX ? p.y : p.x; };
    std::vector<double> values;
    for (const auto& e : elements)
        for (int i = 0; i < (e.op == Path::Op::Curve ? 3 : e.op == Path::Op::Close ? 0 : 1); ++i)
            values.push_back(on(e.p[i]));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::optional<std::pair<double, double>> best;
    for (size_t g = 1; g < values.size(); ++g) {
        const double a = values[g - 1], b = values[g];
        if (best && b - a <= best->second - best->first) continue;
        bool straight = true;
        const auto line = [&](Point p, Point q) {
            if (std::min(on(p), on(q)) <= a && std::max(on(p), on(q)) >= b && across(p) != across(q)) straight = false;
        };
        Point current{}, start{};
        bool open = false; // a fill closes every subpath left open
        for (const auto& e : elements) {
            switch (e.op) {
            case Path::Op::Move:
                if (open) line(current, start);
                current = start = e.p[0];
                open = false;
                break;
            case Path::Op::Line:
                line(current, e.p[0]);
                current = e.p[0];
                open = true;
                break;
            case Path::Op::Curve: {
                // A curve keeps inside the hull of its points.
                double lo = on(current), hi = lo;
                for (const Point& p : e.p) lo = std::min(lo, on(p)), hi = std::max(hi, on(p));
                if (lo <= a && hi >= b) straight = false;
                current = e.p[2];
                open = true;
                break;
            }
            case Path::Op::Close:
                line(current, start);
                current = start;
                open = false;
                break;
            }
        }
        if (open) line(current, start);
        if (straight) best = {a, b};
    }
    return best;
}

// A fill's shadow mask made small: the fill's path in the mask's pixels with
// each straight band cut down to what the blur reaches across, so a card of
// another size blurs nothing new and the blur's cost does not grow with the
// card. Every column of a band's middle blurs alike, so the small mask with
// the kept column and row repeated is the whole mask, pixel for pixel.
struct NineSlice {
    std::vector<Path::Element> elements; // in the small mask's pixels
    int width = 0, height = 0;
    Slice x, y;
};

std::optional<NineSlice> nineSlice(const Path& path, const cairo_matrix_t& user, int ox, int oy, int mw, int mh,
                                   int radius) {
    constexpr size_t kMostElements = 64;
    constexpr int kLeastCut = 16; // pixels; a shorter band is blurred whole
    if (user.xy != 0 || user.yx != 0 || path.elements().size() > kMostElements) return std::nullopt;
    NineSlice out;
    out.elements = path.elements();
    // Where Cairo puts the points on its grid (1/256 of a pixel), as a
    // mask context translated by the origin and transformed by `user` does.
    const auto grid = [](double v) { return std::nearbyint(v * 256) / 256; };
    const double tx = user.x0 - ox, ty = user.y0 - oy;
    for (auto& e : out.elements) {
        const int n = e.op == Path::Op::Curve ? 3 : e.op == Path::Op::Close ? 0 : 1;
        for (int i = 0; i < 3; ++i)
            e.p[i] = i < n ? Point{grid(user.xx * e.p[i].x + tx), grid(user.yy * e.p[i].y + ty)} : Point{};
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(e.p[i].x) || !std::isfinite(e.p[i].y)) return std::nullopt;
    }
    const auto cut = [&](bool alongX, Slice& slice) {
        const auto band = straightBand(out.elements, alongX);
        if (!band) return;
        // Whole pixels inside the band, a pixel kept clear of either end.
        const int first = int(std::ceil(band->first)) + 1, last = int(std::floor(band->second)) - 1;
        const int cutBy = last - first - (6 * radius + 2);
        if (cutBy < kLeastCut) return;
        slice = {first + 3 * radius, cutBy};
        for (auto& e : out.elements)
            for (int i = 0; i < (e.op == Path::Op::Curve ? 3 : e.op == Path::Op::Close ? 0 : 1); ++i) {
                double& v = alongX ? e.p[i].x : e.p[i].y;
                if (v > band->first) v -= cutBy;
            }
    };
    cut(true, out.x);
    cut(false, out.y);
    if (out.x.repeat == 0 && out.y.repeat == 0) return std::nullopt;
    out.width = mw - out.x.repeat, out.height = mh - out.y.repeat;
    return out;
}

// The whole mask from the small one's rows, its kept column and row repeated.
void writeSliced(cairo_surface_t* mask, const Rows& small, Slice x, Slice y) {
    cairo_surface_flush(mask);
    const int stride = cairo_image_surface_get_stride(mask), h = cairo_image_surface_get_height(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    const size_t w = size_t(small.width);
    std::vector<size_t> stored;
    stored.reserve(size_t(small.height));
    for (size_t i = 0; i < small.counts.size(); ++i) stored.insert(stored.end(), size_t(small.counts[i]), i);
    size_t previous = SIZE_MAX;
    for (int row = 0; row < h; ++row) {
        unsigned char* out = data + size_t(row) * stride;
        const size_t from = stored[size_t(y.from(row))];
        if (from == previous) {
            std::memcpy(out, out - stride, w + size_t(x.repeat));
            continue;
        }
        previous = from;
        const unsigned char* in = &small.bytes[from * w];
        std::memcpy(out, in, size_t(x.at));
        std::memset(out + x.at, in[x.at], size_t(x.repeat));
        std::memcpy(out + x.at + x.repeat, in + x.at, w - size_t(x.at));
    }
    cairo_surface_mark_dirty(mask);
}

// How far a stroke reaches past its path (miter joins included).
double strokeReach(cairo_t* cr) {
    return cairo_get_line_width(cr) / 2 * std::max(1.0, cairo_get_miter_limit(cr)) + 1;
}

// Strokes `path` (source and line style set) band by band when it keeps to
// its box's edges, as a card's or a window's outline does: Cairo composites
// a stroke over its whole box, and the inside of a large outline is most of
// it. Each band is a whole-pixel clip, so every pixel is what one stroke
// gives. False, with nothing drawn, for any other path.
bool strokeInBands(cairo_t* cr, const Path& path) {
    constexpr double kLeast = 64; // device pixels across, below which one stroke is as cheap
    const auto& elements = path.elements();
    if (elements.size() < 4) return false;
    struct P {
        double x, y;
    };
    std::vector<P> device;
    device.reserve(elements.size() * 3);
    double X0 = 1e18, Y0 = 1e18, X1 = -1e18, Y1 = -1e18;
    for (const auto& e : elements) {
        const int n = e.op == Path::Op::Curve ? 3 : e.op == Path::Op::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            P p{e.p[i].x, e.p[i].y};
            cairo_user_to_device(cr, &p.x, &p.y);
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
            X0 = std::min(X0, p.x), Y0 = std::min(Y0, p.y), X1 = std::max(X1, p.x), Y1 = std::max(Y1, p.y);
            device.push_back(p);
        }
    }
    if (X1 - X0 < kLeast || Y1 - Y0 < kLeast) return false;
    // Each segment lies in the hull of its points: how deep a strip along one
    // edge holds it, the shallowest of the four.
    double depth = 0;
    size_t at = 0;
    P current{0, 0}, start{0, 0};
    bool hasCurrent = false;
    for (const auto& e : elements) {
        double lx = 1e18, ly = 1e18, hx = -1e18, hy = -1e18;
        const auto take = [&](P p) {
            lx = std::min(lx, p.x), ly = std::min(ly, p.y), hx = std::max(hx, p.x), hy = std::max(hy, p.y);
        };
        switch (e.op) {
        case Path::Op::Move:
            current = start = device[at++];
            hasCurrent = true;
            continue;
        case Path::Op::Line:
            if (hasCurrent) take(current);
            current = device[at++];
            take(current);
            if (!hasCurrent) start = current, hasCurrent = true;
            break;
        case Path::Op::Curve:
            if (hasCurrent) take(current);
            for (int i = 0; i < 3; ++i) take(device[at + size_t(i)]);
            current = device[at + 2];
            at += 3;
            if (!hasCurrent) start = device[at - 3], hasCurrent = true;
            break;
        case Path::Op::Close:
            if (!hasCurrent) continue;
            take(current), take(start);
            current = start;
            break;
        }
        depth = std::max(depth, std::min({hy - Y0, Y1 - ly, hx - X0, X1 - lx}));
    }
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    const double grow = std::max(std::abs(user.xx) + std::abs(user.xy), std::abs(user.yx) + std::abs(user.yy));
    const double reach = strokeReach(cr) * grow + 1;
    const int ox0 = int(std::floor(X0 - reach)), oy0 = int(std::floor(Y0 - reach));
    const int ox1 = int(std::ceil(X1 + reach)), oy1 = int(std::ceil(Y1 + reach));
    const int ix0 = int(std::ceil(X0 + depth + reach)), iy0 = int(std::ceil(Y0 + depth + reach));
    const int ix1 = int(std::floor(X1 - depth - reach)), iy1 = int(std::floor(Y1 - depth - reach));
    if (ix1 - ix0 < kLeast / 2 || iy1 - iy0 < kLeast / 2) return false;
    const int bands[4][4] = {{ox0, oy0, ox1, iy0}, {ox0, iy1, ox1, oy1}, {ox0, iy0, ix0, iy1}, {ix1, iy0, ox1, iy1}};
    for (const auto& b : bands) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, b[0], b[1], b[2] - b[0], b[3] - b[1]);
        cairo_clip(cr);
        cairo_set_matrix(cr, &user);
        cairo_bridge::setPath(cr, path);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    return true;
}

} // namespace

bool Context::Impl::shadowedFill(const Path& path, cairo_fill_rule_t rule) {
    const auto& shadow = st().shadow;
    if (!shadow || st().op != CompositeOp::SourceOver) return false;
    const auto shadowColor = shadow->color.resolve(st().appearance);
    const auto fillColor = st().fill.resolve(st().appearance);
    if (!shadowColor || shadowColor->a <= 0 || !fillColor) return false;
    const double blur = std::max(0.0, shadow->blurRadius) * scale;
    const int pad = int(std::ceil(blur * 1.5)) + 2;

    // The device-pixel box the fill can reach, as withEffects finds it.
    const Rect bounds = path.controlPointBounds();
    double xs[4] = {bounds.minX(), bounds.maxX(), bounds.maxX(), bounds.minX()};
    double ys[4] = {bounds.minY(), bounds.minY(), bounds.maxY(), bounds.maxY()};
    double dx0 = 1e18, dy0 = 1e18, dx1 = -1e18, dy1 = -1e18;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        dx0 = std::min(dx0, xs[i]), dy0 = std::min(dy0, ys[i]), dx1 = std::max(dx1, xs[i]), dy1 = std::max(dy1, ys[i]);
    }
    const int W = target.pixelWidth(), H = target.pixelHeight();
    const int bx0 = std::clamp(int(std::floor(dx0)) - 2, 0, W), by0 = std::clamp(int(std::floor(dy0)) - 2, 0, H);
    const int bx1 = std::clamp(int(std::ceil(dx1)) + 2, 0, W), by1 = std::clamp(int(std::ceil(dy1)) + 2, 0, H);
    if (bx1 <= bx0 || by1 <= by0) return false;
    const int ox = bx0 - pad, oy = by0 - pad; // the mask's origin on the target
    const int mw = bx1 - bx0 + 2 * pad, mh = by1 - by0 + 2 * pad;

    // What of the box the clip leaves, in whole pixels; a clip of another
    // shape goes the general way.
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, bx0, by0, bx1 - bx0, by1 - by0);
    cairo_clip(cr);
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    const bool representable = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles > 0;
    // Nothing of the fill cut off, by the clip or the target's edges: its
    // shadow can be made from a smaller one.
    const bool whole = representable && clips->num_rectangles == 1 && clips->rectangles[0].x == bx0 &&
                       clips->rectangles[0].y == by0 && clips->rectangles[0].width == bx1 - bx0 &&
                       clips->rectangles[0].height == by1 - by0 && bx0 == int(std::floor(dx0)) - 2 &&
                       by0 == int(std::floor(dy0)) - 2 && bx1 == int(std::ceil(dx1)) + 2 &&
                       by1 == int(std::ceil(dy1)) + 2;
    const std::optional<NineSlice> nine =
        whole ? nineSlice(path, user, ox, oy, mw, mh, boxRadius(blur / 2)) : std::nullopt;

    const double coverage = fillColor->a * st().alpha;
    std::vector<double> key;
    if (nine) {
        // Led by -1, which no blur is: the small mask's own shape, wherever it lands.
        key.reserve(6 + 7 * nine->elements.size());
        key.insert(key.end(), {-1, blur, coverage, double(rule), double(nine->width), double(nine->height)});
        for (const auto& e : nine->elements)
            key.insert(key.end(), {double(e.op), e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y});
    } else if (representable) {
        key.reserve(16 + 4 * size_t(clips->num_rectangles) + 7 * path.elements().size());
        key.insert(key.end(), {blur, coverage, double(rule), double(mw), double(mh), user.xx, user.yx, user.xy,
                               user.yy, user.x0 - ox, user.y0 - oy, double(clips->num_rectangles)});
        for (int i = 0; i < clips->num_rectangles; ++i) {
            const auto& r = clips->rectangles[i];
            key.insert(key.end(), {r.x - ox, r.y - oy, r.width, r.height});
        }
        for (const auto& e : path.elements())
            key.insert(key.end(), {double(e.op), e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y});
    }
    cairo_rectangle_list_destroy(clips);
    if (!representable) return false;

    cairo_surface_t* mask = scratchMask(cr, mw, mh);
    std::vector<PixelBox> hidden;
    const auto use = [&](const FillShadow& shadow) {
        if (!nine) {
            writeRows(mask, shadow.blurred);
            hidden = shadow.hidden;
            return;
        }
        writeSliced(mask, shadow.blurred, nine->x, nine->y);
        hidden.clear();
        for (const PixelBox& b : shadow.hidden) {
            const auto [x, w] = nine->x.widened(b.x, b.w);
            const auto [y, h] = nine->y.widened(b.y, b.h);
            hidden.push_back({x, y, w, h});
        }
    };
    auto& remembered = fillShadows();
    auto found = std::find_if(remembered.begin(), remembered.end(), [&](const FillShadow& f) { return f.key == key; });
    if (found != remembered.end()) {
        std::rotate(remembered.begin(), found, found + 1);
        use(remembered.front());
    } else if (nine) {
        // The small mask on its own: the coverage, then blurred.
        cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_A8, nine->width, nine->height);
        if (cairo_surface_status(small) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(small);
            cairo_surface_destroy(mask);
            return false;
        }
        cairo_t* m = cairo_create(small);
        cairo_set_source_rgba(m, 0, 0, 0, coverage);
        Path shape;
        for (const auto& e : nine->elements) switch (e.op) {
            case Path::Op::Move: shape.moveTo(e.p[0]); break;
            case Path::Op::Line: shape.lineTo(e.p[0]); break;
            case Path::Op::Curve: shape.curveTo(e.p[0], e.p[1], e.p[2]); break;
            case Path::Op::Close: shape.close(); break;
            }
        cairo_bridge::setPath(m, shape);
        cairo_set_fill_rule(m, rule);
        cairo_fill(m);
        cairo_destroy(m);
        FillShadow made{std::move(key), {}, opaqueRuns(small, 32)};
        blurAlpha(small, blur / 2);
        made.blurred = rowsOf(small);
        cairo_surface_destroy(small);
        use(made);
        rememberFillShadow(std::move(made));
    } else {
        // The fill's coverage inside the clip, blurred.
        cairo_surface_flush(mask);
        const int stride = cairo_image_surface_get_stride(mask);
        std::memset(cairo_image_surface_get_data(mask), 0, size_t(stride) * size_t(mh));
        cairo_surface_mark_dirty(mask);
        cairo_t* m = cairo_create(mask);
        const size_t firstClip = 12;
        for (size_t i = firstClip; i < firstClip + 4 * size_t(key[11]); i += 4)
            cairo_rectangle(m, key[i], key[i + 1], key[i + 2], key[i + 3]);
        cairo_clip(m);
        cairo_translate(m, -ox, -oy);
        cairo_transform(m, &user);
        cairo_set_source_rgba(m, 0, 0, 0, coverage);
        cairo_bridge::setPath(m, path);
        cairo_set_fill_rule(m, rule);
        cairo_fill(m);
        cairo_destroy(m);
        hidden = opaqueRuns(mask, 32);
        blurAlpha(mask, blur / 2);
        rememberFillShadow({std::move(key), rowsOf(mask), hidden});
    }

    // The shadow around what the fill hides, then the fill.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    if (!hidden.empty()) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, W, H);
        for (const PixelBox& b : hidden) cairo_rectangle(cr, ox + b.x, oy + b.y, b.w, b.h);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    cairo_set_source_rgba(cr, shadowColor->r, shadowColor->g, shadowColor->b, shadowColor->a * st().alpha);
    cairo_mask_surface(cr, mask, ox + shadow->offset.width * scale, oy + shadow->offset.height * scale);
    cairo_restore(cr);
    cairo_surface_destroy(mask);

    cairo_bridge::setSource(cr, st().fill, st().appearance, st().alpha);
    cairo_bridge::setPath(cr, path);
    fillCurrentPath(rule);
    return true;
}

void Context::Impl::withEffects(const std::function<void()>& paint, std::optional<Rect> bounds) {
    withEffects(paint, nullptr, bounds);
}

void Context::Impl::withEffects(const std::function<void()>& paint, cairo_pattern_t* drawn,
                                std::optional<Rect> bounds) {
    const auto& shadow = st().shadow;
    auto shadowColor = shadow ? shadow->color.resolve(st().appearance) : std::nullopt;
    if (!shadowColor || shadowColor->a <= 0) {
        paint();
        return;
    }
    Shadow shadowCopy = *shadow;
    const double blur = std::max(0.0, shadowCopy.blurRadius) * scale;
    const int pad = int(std::ceil(blur * 1.5)) + 2;

    // The device-pixel box the drawing can reach: its bounds when known,
    // else the clip.
    double x0, y0, x1, y1;
    if (bounds) {
        x0 = bounds->minX(), y0 = bounds->minY(), x1 = bounds->maxX(), y1 = bounds->maxY();
    } else {
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    }
    double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    double dx0 = 1e18, dy0 = 1e18, dx1 = -1e18, dy1 = -1e18;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(cr, &x, &y);
        dx0 = std::min(dx0, x), dy0 = std::min(dy0, y), dx1 = std::max(dx1, x), dy1 = std::max(dy1, y);
    }
    const int W = target.pixelWidth(), H = target.pixelHeight();
    int bx0 = std::clamp(int(std::floor(dx0)) - 2, 0, W), by0 = std::clamp(int(std::floor(dy0)) - 2, 0, H);
    int bx1 = std::clamp(int(std::ceil(dx1)) + 2, 0, W), by1 = std::clamp(int(std::ceil(dy1)) + 2, 0, H);
    if (bx1 <= bx0 || by1 <= by0) return; // nothing of it lands on the target

    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_pattern_t* group = drawn;
    if (group) {
        cairo_pattern_reference(group);
    } else {
        // Draw into a group limited to that box.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, bx0, by0, bx1 - bx0, by1 - by0);
        cairo_clip(cr);
        cairo_set_matrix(cr, &user);
        cairo_push_group(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // Whatever the paint draws nested (images in text) must not cast its own.
        st().shadow.reset();
        paint();
        st().shadow = shadowCopy;
        group = cairo_pop_group(cr);
        cairo_restore(cr);
    }

    // Its coverage, blurred, in a mask with room for the blur around it.
    const int mw = bx1 - bx0 + 2 * pad, mh = by1 - by0 + 2 * pad;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    cairo_t* m = cairo_create(mask);
    cairo_translate(m, pad - bx0, pad - by0);
    cairo_transform(m, &user);
    cairo_set_source(m, group);
    cairo_paint(m);
    cairo_destroy(m);
    // Painted over its shadow, the drawing hides it wherever it is opaque:
    // the shadow is cast around those parts only (same pixels, less work).
    const bool over = cairo_get_operator(cr) == CAIRO_OPERATOR_OVER;
    const std::vector<PixelBox> hidden = over ? opaqueRuns(mask, 32) : std::vector<PixelBox>{};
    blurAlphaRemembered(mask, blur / 2);

    cairo_save(cr);
    cairo_identity_matrix(cr);
    if (!hidden.empty()) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, W, H);
        for (const PixelBox& b : hidden) cairo_rectangle(cr, bx0 - pad + b.x, by0 - pad + b.y, b.w, b.h);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    cairo_set_source_rgba(cr, shadowColor->r, shadowColor->g, shadowColor->b, shadowColor->a * st().alpha);
    cairo_mask_surface(cr, mask, bx0 - pad + shadowCopy.offset.width * scale,
                       by0 - pad + shadowCopy.offset.height * scale);
    cairo_restore(cr);
    cairo_surface_destroy(mask);

    cairo_set_source(cr, group);
    cairo_paint(cr);
    cairo_pattern_destroy(group);
}

void Context::Impl::fillCurrentPath(cairo_fill_rule_t rule) {
    cairo_set_fill_rule(cr, rule);
    if (cairo_bridge::isUnbounded(st().op)) {
        cairo_save(cr);
        cairo_clip(cr);
        cairo_paint(cr);
        cairo_restore(cr);
    } else {
        cairo_fill(cr);
    }
}

cairo_filter_t Context::Impl::filter() const {
    switch (st().interpolation) {
    case Interpolation::None: return CAIRO_FILTER_NEAREST;
    case Interpolation::High: return CAIRO_FILTER_BEST;
    case Interpolation::Default: break;
    }
    return CAIRO_FILTER_GOOD;
}

Context::Context(const Bitmap& target) : impl_(std::make_unique<Impl>(target)) {
    impl_->cr = cairo_create(target.impl().surface);
    impl_->scale = target.scale();
    cairo_scale(impl_->cr, impl_->scale, impl_->scale);
    Impl::State s;
    s.appearance = Appearance::current();
    impl_->states.push_back(s);
}

Context::~Context() {
    while (!impl_->layers.empty()) endTransparencyLayer();
    cairo_surface_flush(cairo_get_target(impl_->cr));
    cairo_destroy(impl_->cr);
}

const Bitmap& Context::target() const { return impl_->target; }
double Context::backingScale() const { return impl_->scale; }
Size Context::size() const { return impl_->target.pointSize(); }
void* Context::nativeHandle() const { return impl_->cr; }

void Context::save() {
    cairo_save(impl_->cr);
    impl_->states.push_back(impl_->st());
}

void Context::restore() {
    // An unbalanced restore is ignored rather than corrupting the state.
    if (impl_->states.size() <= 1) return;
    cairo_restore(impl_->cr);
    impl_->states.pop_back();
}

void Context::translate(double dx, double dy) { cairo_translate(impl_->cr, dx, dy); }
void Context::scale(double sx, double sy) {
    if (std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0) cairo_scale(impl_->cr, sx, sy);
}
void Context::rotate(double radians) { cairo_rotate(impl_->cr, radians); }

void Context::concat(const AffineTransform& t) {
    if (!t.isInvertible()) return;
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(impl_->cr, &m);
}

AffineTransform Context::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(impl_->cr, &m);
    double s = impl_->scale;
    return {m.xx / s, m.yx / s, m.xy / s, m.yy / s, m.x0 / s, m.y0 / s};
}

void Context::setTransform(const AffineTransform& t) {
    if (!t.isInvertible()) return;
    double s = impl_->scale;
    cairo_matrix_t m{t.a * s, t.b * s, t.c * s, t.d * s, t.tx * s, t.ty * s};
    cairo_set_matrix(impl_->cr, &m);
}

void Context::flipVertically(double height) {
    cairo_translate(impl_->cr, 0, height);
    cairo_scale(impl_->cr, 1, -1);
}

bool Context::isFlipped() const { return transform().determinant() > 0; }

void Context::setAppearance(const Appearance& a) { impl_->st().appearance = a; }
const Appearance& Context::appearance() const { return impl_->st().appearance; }

void Context::setFillColor(const Color& c) { impl_->st().fill = c; }
void Context::setStrokeColor(const Color& c) { impl_->st().stroke = c; }

void Context::setLineWidth(double w) {
    if (std::isfinite(w) && w >= 0) cairo_set_line_width(impl_->cr, w);
}

void Context::setLineCap(LineCap cap) {
    cairo_set_line_cap(impl_->cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                  : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
}

void Context::setLineJoin(LineJoin join) {
    cairo_set_line_join(impl_->cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                   : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
}

void Context::setMiterLimit(double limit) {
    if (std::isfinite(limit) && limit > 0) cairo_set_miter_limit(impl_->cr, limit);
}

void Context::setLineDash(const std::vector<double>& lengths, double phase) {
    // All-zero or negative dashes would put Cairo in an error state.
    bool valid = !lengths.empty() && std::all_of(lengths.begin(), lengths.end(), [](double d) {
        return std::isfinite(d) && d >= 0;
    }) && std::any_of(lengths.begin(), lengths.end(), [](double d) { return d > 0; });
    if (!valid) {
        cairo_set_dash(impl_->cr, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(impl_->cr, lengths.data(), int(lengths.size()), std::isfinite(phase) ? phase : 0);
}

void Context::setCompositeOp(CompositeOp op) {
    impl_->st().op = op;
    cairo_set_operator(impl_->cr, cairo_bridge::op(op));
}

CompositeOp Context::compositeOp() const { return impl_->st().op; }

void Context::setAlpha(double alpha) {
    impl_->st().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
}

void Context::setShadow(std::optional<Shadow> shadow) { impl_->st().shadow = std::move(shadow); }
void Context::setInterpolation(Interpolation q) { impl_->st().interpolation = q; }

void Context::fill(const Path& path, FillRule rule) {
    auto& m = *impl_;
    if (m.shadowedFill(path, cairo_bridge::fillRule(rule))) return;
    m.withEffects([&] {
        if (!cairo_bridge::setSource(m.cr, m.st().fill, m.st().appearance, m.st().alpha)) return;
        cairo_bridge::setPath(m.cr, path);
        m.fillCurrentPath(cairo_bridge::fillRule(rule));
    }, path.controlPointBounds());
}

void Context::stroke(const Path& path) {
    auto& m = *impl_;
    m.withEffects([&] {
        if (!cairo_bridge::setSource(m.cr, m.st().stroke, m.st().appearance, m.st().alpha)) return;
        if (m.st().op == CompositeOp::SourceOver && strokeInBands(m.cr, path)) return;
        cairo_bridge::setPath(m.cr, path);
        cairo_stroke(m.cr);
    }, path.controlPointBounds().insetBy(-strokeReach(m.cr), -strokeReach(m.cr)));
}

void Context::fillRect(const Rect& r) { fill(Path::rect(r)); }
void Context::strokeRect(const Rect& r) { stroke(Path::rect(r)); }

void Context::clearRect(const Rect& r) {
    cairo_save(impl_->cr);
    cairo_set_operator(impl_->cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(impl_->cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_fill(impl_->cr);
    cairo_restore(impl_->cr);
}

void Context::paint() {
    auto& m = *impl_;
    m.withEffects([&] {
        if (!cairo_bridge::setSource(m.cr, m.st().fill, m.st().appearance, m.st().alpha)) return;
        cairo_paint(m.cr);
    });
}

void Context::clip(const Path& path, FillRule rule) {
    cairo_bridge::setPath(impl_->cr, path);
    cairo_set_fill_rule(impl_->cr, cairo_bridge::fillRule(rule));
    cairo_clip(impl_->cr);
}

void Context::clipToRect(const Rect& r) { clip(Path::rect(r)); }

Rect Context::clipBounds() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void Context::fillLinearGradient(const Path& path, Point start, Point end,
                                 const std::vector<GradientStop>& stops) {
    auto& m = *impl_;
    m.withEffects([&] {
        cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        for (const auto& s : stops) {
            auto c = s.color.resolve(m.st().appearance);
            if (!c) continue;
            cairo_pattern_add_color_stop_rgba(p, std::clamp(s.location, 0.0, 1.0), c->r, c->g, c->b,
                                              c->a * m.st().alpha);
        }
        cairo_set_source(m.cr, p);
        cairo_bridge::setPath(m.cr, path);
        m.fillCurrentPath(CAIRO_FILL_RULE_WINDING);
        cairo_pattern_destroy(p);
    });
}

void Context::beginTransparencyLayer(double alpha) {
    Impl::Layer layer{std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0, impl_->st().shadow, {}};
    save();
    impl_->layers.push_back(layer);
    impl_->st().shadow.reset();
    impl_->st().alpha = 1;
    cairo_push_group(impl_->cr);
    cairo_set_operator(impl_->cr, CAIRO_OPERATOR_OVER);
    impl_->st().op = CompositeOp::SourceOver;
}

void Context::beginTransparencyLayer(double alpha, const Rect& bounds) {
    save();
    clipToRect(bounds);
    beginTransparencyLayer(alpha);
    impl_->layers.back().bounds = bounds;
}

void Context::endTransparencyLayer() {
    auto& m = *impl_;
    if (m.layers.empty()) return;
    Impl::Layer layer = m.layers.back();
    m.layers.pop_back();
    cairo_pattern_t* group = cairo_pop_group(m.cr);
    restore();
    if (layer.bounds) restore(); // the clip of the bounded form
    // Back in the space the layer began in, where its bounds were given.
    auto saved = m.st().shadow;
    m.st().shadow = layer.shadow;
    const double alpha = layer.alpha * m.st().alpha;
    const auto paint = [&] {
        cairo_set_source(m.cr, group);
        cairo_paint_with_alpha(m.cr, alpha);
    };
    // Opaque, the layer is already what its shadow is cast from: no copy.
    if (layer.bounds && alpha == 1) m.withEffects(paint, group, layer.bounds);
    else m.withEffects(paint, layer.bounds);
    m.st().shadow = saved;
    cairo_pattern_destroy(group);
}

void Context::drawImage(const Image& image, const Rect& rect, double alpha) {
    auto& m = *impl_;
    if (rect.isEmpty()) return;
    m.withEffects([&] {
        // The image draws into a group of its own so that the caller's
        // operator and alpha apply to it as a whole.
        save();
        // Images stay inside their rectangle; clipping first also keeps the
        // group as small as the image instead of the whole target.
        clipToRect(rect);
        cairo_push_group(m.cr);
        m.st().alpha = 1;
        m.st().op = CompositeOp::SourceOver;
        m.st().shadow.reset();
        cairo_set_operator(m.cr, CAIRO_OPERATOR_OVER);
        image.drawIn(*this, rect);
        cairo_pattern_t* group = cairo_pop_group(m.cr);
        restore();
        cairo_set_source(m.cr, group);
        double a = std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0) * m.st().alpha;
        cairo_save(m.cr);
        if (cairo_bridge::isUnbounded(m.st().op)) {
            cairo_rectangle(m.cr, rect.minX(), rect.minY(), rect.width(), rect.height());
            cairo_clip(m.cr);
        }
        cairo_paint_with_alpha(m.cr, a);
        cairo_restore(m.cr);
        cairo_pattern_destroy(group);
    }, rect);
}

void Context::drawBitmap(const Bitmap& bitmap, const Rect& rect, double alpha) {
    drawImage(Image::fromBitmap(bitmap), rect, alpha);
}

void Context::drawText(const AttributedString& s, Point point) {
    TextLayout layout(s);
    Point topLeft = point;
    if (!isFlipped()) topLeft.y += layout.size().height;
    layout.draw(*this, topLeft);
}

void Context::drawText(const AttributedString& s, const Rect& rect, const ParagraphStyle& style) {
    if (rect.isEmpty()) return;
    TextLayout layout(s, rect.width(), style);
    Saved saved(*this);
    clipToRect(rect);
    layout.draw(*this, {rect.minX(), isFlipped() ? rect.minY() : rect.maxY()});
}

// ---------------------------------------------------------------------------
// Remembered pictures

namespace {

// A picture in up to nine parts: its longest run of equal rows and its
// longest run of equal columns cut it into corners, sides and inside, and a
// run is kept only a tile long, repeated when drawn (an opaque plain inside
// as its colour). A card's straight sides and plain inside are most of it, so
// what is kept is about its corners' size whatever the card's.
struct Picture {
    struct Part {
        int x = 0, y = 0, width = 0, height = 0; // in the whole picture's pixels
        cairo_surface_t* tile = nullptr;         // ARGB32; none for an opaque plain part
        uint32_t solid = 0;                      // that part's pixel
    };
    std::string key;
    std::vector<Part> parts;
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() {
        for (auto& p : parts)
            if (p.tile) cairo_surface_destroy(p.tile);
    }
    size_t bytes() const {
        size_t n = key.size() + parts.size() * sizeof(Part);
        for (const auto& p : parts)
            if (p.tile) n += size_t(cairo_image_surface_get_stride(p.tile)) * size_t(cairo_image_surface_get_height(p.tile));
        return n;
    }
};

struct Pictures {
    std::vector<std::shared_ptr<Picture>> newestFirst;
    size_t drawnAfresh = 0;
};

Pictures& pictureStore() {
    thread_local Pictures store;
    return store;
}

// The longest run of equal neighbours among `count` items; runs shorter
// than two tiles are not worth a part of their own.
constexpr int kTile = 32;
std::pair<int, int> longestRun(int count, const std::function<bool(int)>& sameAsBefore) {
    int bestAt = 0, best = 0, at = 0;
    for (int i = 1; i <= count; ++i) {
        if (i < count && sameAsBefore(i)) continue;
        if (i - at > best) bestAt = at, best = i - at;
        at = i;
    }
    return best >= 2 * kTile ? std::make_pair(bestAt, best) : std::make_pair(0, 0);
}

std::shared_ptr<Picture> keepPicture(std::string key, cairo_surface_t* whole) {
    cairo_surface_flush(whole);
    auto p = std::make_shared<Picture>();
    p->key = std::move(key);
    const int w = cairo_image_surface_get_width(whole), h = cairo_image_surface_get_height(whole);
    const int stride = cairo_image_surface_get_stride(whole);
    const unsigned char* data = cairo_image_surface_get_data(whole);
    const auto pixel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, data + size_t(y) * stride + size_t(x) * 4, 4);
        return v;
    };
    std::vector<char> rowSame(size_t(h), 0);
    for (int y = 1; y < h; ++y)
        rowSame[size_t(y)] = std::memcmp(data + size_t(y) * stride, data + size_t(y - 1) * stride, size_t(w) * 4) == 0;
    const auto [rowAt, rows] = longestRun(h, [&](int y) { return rowSame[size_t(y)] != 0; });
    std::vector<char> columnSame(size_t(w), 1);
    for (int y = 0; y < h; ++y) {
        if (rowSame[size_t(y)]) continue; // tells nothing new of the columns
        for (int x = 1; x < w; ++x) columnSame[size_t(x)] &= pixel(x, y) == pixel(x - 1, y);
    }
    const auto [columnAt, columns] = longestRun(w, [&](int x) { return columnSame[size_t(x)] != 0; });
    struct Span {
        int at, length, kept;
    };
    const auto spans = [](int runAt, int run, int total) {
        std::vector<Span> out;
        if (run == 0) return std::vector<Span>{{0, total, total}};
        if (runAt > 0) out.push_back({0, runAt, runAt});
        out.push_back({runAt, run, kTile});
        if (runAt + run < total) out.push_back({runAt + run, total - runAt - run, total - runAt - run});
        return out;
    };
    for (const Span& r : spans(rowAt, rows, h))
        for (const Span& c : spans(columnAt, columns, w)) {
            Picture::Part part{c.at, r.at, c.length, r.length, nullptr, pixel(c.at, r.at)};
            bool plain = part.solid >> 24 == 0xff;
            for (int y = r.at; plain && y < r.at + r.kept; ++y)
                for (int x = c.at; plain && x < c.at + c.kept; ++x) plain = pixel(x, y) == part.solid;
            if (!plain) {
                part.tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.kept, r.kept);
                unsigned char* out = cairo_image_surface_get_data(part.tile);
                const int outStride = cairo_image_surface_get_stride(part.tile);
                for (int y = 0; y < r.kept; ++y)
                    std::memcpy(out + size_t(y) * outStride, data + size_t(r.at + y) * stride + size_t(c.at) * 4,
                                size_t(c.kept) * 4);
                cairo_surface_mark_dirty(part.tile);
            }
            p->parts.push_back(part);
        }
    return p;
}

void rememberPicture(std::shared_ptr<Picture> p) {
    using namespace pictures;
    if (p->bytes() > kRememberedBytes / 4) return; // one that hardly shrinks: drawn each time
    auto& kept = pictureStore().newestFirst;
    kept.insert(kept.begin(), std::move(p));
    size_t total = 0, keep = 0;
    while (keep < kept.size() && keep < kMostRemembered && (total += kept[keep]->bytes()) <= kRememberedBytes) ++keep;
    kept.resize(keep);
}

// Each part with the picture's top-left at (x, y) in device pixels, a tile
// shorter than its part repeated.
void compositePicture(cairo_t* cr, const Picture& p, int x, int y) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (const Picture::Part& part : p.parts) {
        cairo_new_path(cr);
        cairo_rectangle(cr, x + part.x, y + part.y, part.width, part.height);
        if (!part.tile) {
            // Opaque: each channel k/255 comes back as k.
            cairo_set_source_rgb(cr, double((part.solid >> 16) & 0xff) / 255, double((part.solid >> 8) & 0xff) / 255,
                                 double(part.solid & 0xff) / 255);
            cairo_fill(cr);
            continue;
        }
        const int tw = cairo_image_surface_get_width(part.tile), th = cairo_image_surface_get_height(part.tile);
        cairo_surface_t* tile = cairo_bridge::sourceFor(cr, part.tile);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
        if (tw < part.width || th < part.height) cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, -(x + part.x), -(y + part.y));
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(tile);
    }
    cairo_restore(cr);
}

} // namespace

void Context::drawRemembered(const std::string& key, const Rect& reach, const std::function<void(Context&)>& paint) {
    Impl& m = *impl_;
    cairo_t* cr = m.cr;
    cairo_matrix_t u;
    cairo_get_matrix(cr, &u);
    // A window's picture recorded on the main thread copies its cards too,
    // where it made their shadows' masks.
    const auto target = cairo_surface_get_type(cairo_get_group_target(cr));
    const bool plain = (target == CAIRO_SURFACE_TYPE_IMAGE || target == CAIRO_SURFACE_TYPE_RECORDING) &&
                       u.xy == 0 && u.yx == 0 && m.st().alpha == 1 && m.st().op == CompositeOp::SourceOver &&
                       !m.st().shadow && !reach.isEmpty();
    if (!plain) return paint(*this);
    double xs[2] = {reach.minX(), reach.maxX()}, ys[2] = {reach.minY(), reach.maxY()};
    double dx0 = 1e18, dy0 = 1e18, dx1 = -1e18, dy1 = -1e18;
    for (double px : xs)
        for (double py : ys) {
            double x = px, y = py;
            cairo_user_to_device(cr, &x, &y);
            dx0 = std::min(dx0, x), dy0 = std::min(dy0, y), dx1 = std::max(dx1, x), dy1 = std::max(dy1, y);
        }
    constexpr double kMostPixels = double(1 << 22);
    constexpr double kFarthest = 1e7; // device pixels from the origin, well inside an int
    if (!(std::abs(dx0) < kFarthest && std::abs(dy0) < kFarthest && std::abs(dx1) < kFarthest &&
          std::abs(dy1) < kFarthest) ||
        (dx1 - dx0) * (dy1 - dy0) > kMostPixels)
        return paint(*this);
    const int x0 = int(std::floor(dx0)), y0 = int(std::floor(dy0));
    const int w = int(std::ceil(dx1)) - x0, h = int(std::ceil(dy1)) - y0;
    // Nothing of it lands inside the clip: nothing to draw, nor to keep.
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    if (cx1 <= x0 || cy1 <= y0 || cx0 >= x0 + w || cy0 >= y0 + h) return;

    std::string full = key;
    const auto put = [&full](double v) { full.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (double v : {m.scale, u.xx, u.yy, u.x0 - x0, u.y0 - y0, double(w), double(h)}) put(v);
    full += m.st().appearance.name();

    auto& store = pictureStore();
    auto found = std::find_if(store.newestFirst.begin(), store.newestFirst.end(),
                              [&](const auto& p) { return p->key == full; });
    std::shared_ptr<Picture> picture;
    if (found != store.newestFirst.end()) {
        picture = *found;
        std::rotate(store.newestFirst.begin(), found, found + 1);
    } else {
        auto drawn = Bitmap::makePixels(w, h, m.scale);
        if (!drawn) return paint(*this);
        {
            Context pc(*drawn);
            pc.setAppearance(m.st().appearance);
            cairo_matrix_t shifted = u;
            shifted.x0 -= x0, shifted.y0 -= y0;
            cairo_set_matrix(pc.impl_->cr, &shifted);
            paint(pc);
        }
        ++store.drawnAfresh;
        picture = keepPicture(std::move(full), drawn->impl().surface);
        rememberPicture(picture);
    }
    compositePicture(cr, *picture, x0, y0);
}

namespace pictures {

size_t drawnAfresh() { return pictureStore().drawnAfresh; }
size_t remembered() { return pictureStore().newestFirst.size(); }
size_t rememberedBytes() {
    size_t n = 0;
    for (const auto& p : pictureStore().newestFirst) n += p->bytes();
    return n;
}
void forget() {
    pictureStore().newestFirst.clear();
    fillShadows() = {};
    blurredMasks() = {};
    // The shadow masks' scratch buffer grows to the largest window's card.
    std::vector<unsigned char>().swap(scratchBuffer());
}

size_t scratchBytes() { return scratchBuffer().capacity(); }

size_t shadowsBlurred() { return masksBlurred(); }

} // namespace pictures

} // namespace platform
