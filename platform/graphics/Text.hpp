#pragma once
// Text: attributed strings, paragraph styles and laid-out text measured as
// the platform measures it (fractional advances, unhinted metrics). Laid out
// with Pango; nothing of Pango shows here.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace platform {

class Context;
class TextLayout;

// An image inside text. `bounds` is in points; its origin y is the offset of
// the image's bottom from the baseline (negative: below it).
struct TextAttachment {
    Image image;
    Rect bounds;
};

struct TextAttributes {
    Font font = Font::system(Font::systemFontSize);
    Color color = Color::black();
    double kern = 0;           // extra space after each character, points
    double baselineOffset = 0; // points, positive raises the text
    std::optional<Color> backgroundColor;
    bool underline = false;
    bool strikethrough = false;
    std::optional<TextAttachment> attachment; // the run's text is U+FFFC
};

struct TextRun {
    std::string text; // UTF-8
    TextAttributes attributes;
};

class AttributedString {
public:
    AttributedString() = default;
    AttributedString(std::string text, TextAttributes attributes = {});
    static AttributedString withAttachment(const TextAttachment& attachment,
                                           TextAttributes attributes = {});

    AttributedString& append(std::string text, TextAttributes attributes);
    AttributedString& append(const AttributedString& other);
    // Applies `change` to the attributes of every run.
    AttributedString& modifyAll(const std::function<void(TextAttributes&)>& change);

    const std::vector<TextRun>& runs() const { return runs_; }
    std::string string() const;
    size_t length() const; // UTF-8 bytes
    bool empty() const { return length() == 0; }

    // Calls `visit(byteOffset, byteLength, attributes)` for each run in order.
    void enumerateRuns(
        const std::function<void(size_t, size_t, const TextAttributes&)>& visit) const;

private:
    std::vector<TextRun> runs_;
};

enum class TextAlignment { Natural, Left, Center, Right, Justified };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
    int maximumLines = 0;   // 0: no limit
    double lineSpacing = 0; // extra points between lines
};

// Text laid out once, measured and drawn. Without a width the text is not
// wrapped (hard line breaks still start lines); with one it wraps or
// truncates by the paragraph style.
class TextLayout {
public:
    explicit TextLayout(const AttributedString& text, std::optional<double> width = std::nullopt,
                        const ParagraphStyle& style = {});
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Logical size (advances and line heights): the fitting size.
    Size size() const;
    // Ink extents relative to the layout's top-left, y down.
    Rect inkBounds() const;
    // Distance from the layout's top to the first baseline.
    double firstBaseline() const;
    int lineCount() const;
    // An ellipsis was inserted or lines were dropped.
    bool isTruncated() const;

    // Draws with the layout's top-left at `topLeft` (the top in screen sense:
    // in a context whose y grows upward it is the point with the larger y).
    // Text is always upright.
    void draw(Context& ctx, Point topLeft) const;

    struct Impl;
private:
    std::unique_ptr<Impl> impl_;
};

namespace text {
// Width of one line of `s` in `font`.
double width(std::string_view s, const Font& font, double kern = 0);
// Fitting size of `s`, wrapped at `width` when given.
Size size(const AttributedString& s, std::optional<double> width = std::nullopt,
          const ParagraphStyle& style = {});
// Text is shaped once per thread for each form it takes (everything but its
// colours): measuring it again, or drawing what was measured, reuses that.
// This drops what the thread has shaped, so the next layout of any text is
// its first.
void forgetMeasurements();
// User-perceived characters (grapheme clusters).
size_t graphemeCount(std::string_view s);

// While one lives, every text this thread draws cut short with an ellipsis
// is listed in it, whole, in drawing order: a picture can be checked for
// cut texts by what was drawn rather than by reading its pixels. Records
// nest; each one alive hears of every cut.
class EllipsisRecord {
public:
    EllipsisRecord();
    ~EllipsisRecord();
    EllipsisRecord(const EllipsisRecord&) = delete;
    EllipsisRecord& operator=(const EllipsisRecord&) = delete;
    const std::vector<std::string>& texts() const { return texts_; }

private:
    friend class platform::TextLayout;
    std::vector<std::string> texts_;
    EllipsisRecord* outer_ = nullptr;
};
} // namespace text

} // namespace platform
