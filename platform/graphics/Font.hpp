#pragma once
// Fonts of the simulated Mac: the system font (Inter), monospaced digits
// (Inter with tabular figures), monospaced (DejaVu Sans Mono) and the serif
// design (DejaVu Serif), pinned by the build's fontconfig file so that every
// machine measures the same text. Metrics are unhinted, in points.
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

// The platform's numeric weight (-0.8 ... 0.62) and the CSS weight (100 ... 900).
double fontWeightValue(FontWeight w);
int fontWeightCss(FontWeight w);

enum class FontDesign { Default, Serif, Monospaced, Rounded };

// Text styles of fixed default size: body 13, callout 12, subheadline 11,
// footnote 10, caption 10, title3 15, title2 17, title 22.
enum class TextStyle { Body, Callout, Subheadline, Footnote, Caption, Title3, Title2, Title };
double textStyleSize(TextStyle s);

class Font {
public:
    static constexpr double systemFontSize = 13;
    static constexpr double smallSystemFontSize = 11;
    static constexpr double menuBarFontSize = 13;
    // Past this the font library's fixed-point sizes overflow.
    static constexpr double maxPointSize = 1024;

    // A size that is not a positive finite number up to maxPointSize gives
    // the default 13 pt.
    static Font system(double size, FontWeight weight = FontWeight::Regular);
    static Font monospacedDigit(double size, FontWeight weight = FontWeight::Regular);
    static Font monospaced(double size, FontWeight weight = FontWeight::Regular);
    static Font preferred(TextStyle style, FontWeight weight = FontWeight::Regular);
    // The same size and weight in another design; absent when the system has
    // no font of that design (Rounded here).
    std::optional<Font> withDesign(FontDesign design) const;
    // A family by name; absent when no installed font has that family, or
    // the size is not a positive finite number up to maxPointSize.
    static std::optional<Font> named(const std::string& family, double size,
                                     FontWeight weight = FontWeight::Regular);
    // The bold condensed face some code asks for; absent on this system.
    static std::optional<Font> boldCondensed(double size);

    Font withSize(double size) const;
    Font withWeight(FontWeight weight) const;
    Font withMonospacedDigits(bool on = true) const;

    double pointSize() const { return size_; }
    FontWeight weight() const { return weight_; }
    FontDesign design() const { return design_; }
    const std::string& family() const { return family_; }
    bool hasMonospacedDigits() const { return tnum_; }

    // Metrics from the font file, unhinted, in points. descender is negative
    // (below the baseline), as the platform reports it.
    double ascender() const;
    double descender() const;
    double capHeight() const;
    // The height of the face's bounding box (every glyph fits in it).
    double boundingRectHeight() const;
    double xHeight() const;
    double leading() const;
    // Default line height: ascender - descender + leading.
    double lineHeight() const;

    // Pango font description string ("Inter Semi-Bold 11px" style; internal use).
    std::string pangoDescription() const;

    friend bool operator==(const Font& a, const Font& b) {
        return a.size_ == b.size_ && a.weight_ == b.weight_ && a.design_ == b.design_ &&
               a.family_ == b.family_ && a.tnum_ == b.tnum_;
    }

private:
    Font(std::string family, double size, FontWeight w, FontDesign d, bool tnum)
        : family_(std::move(family)), size_(size), weight_(w), design_(d), tnum_(tnum) {}
    std::string family_;
    double size_;
    FontWeight weight_;
    FontDesign design_;
    bool tnum_;
};

namespace fonts {
// Loads the pinned fontconfig file once per process (first text use does it
// too). Returns false when the file could not be loaded; text then uses the
// machine's own configuration.
bool ensureConfigured();
// Path of the fontconfig file in use; ORV_FONTS_CONF overrides the build's.
std::string configPath();
// Fonts kept for reuse that no text holds, for after a window whose texts
// nothing else draws has closed. This thread's font map lets go of its
// cached fonts and fontsets (every text shapes again on its next layout).
void forgetUnusedFonts();
// The rasteriser keeps the last fonts let go, each with its glyph images,
// for reuse; this pushes them out, so their faces and files close. Any
// thread; after `forgetUnusedFonts` and once the texts are gone.
void releaseHeldOverFonts();
} // namespace fonts

} // namespace platform
