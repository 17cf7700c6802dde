// Offscreen pane renders and the inspections that read the pane laid out
// last: which texts clip, which single-line labels are elided now or will be
// at the narrowest window, and where the pane sits. Every measurement makes
// a throw-away probe label with the field's text and font, measured by the
// same text layout that draws the field; nothing here changes the pane.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;
using LB = platform::LineBreakMode;

namespace {

void walk(ui::View& root, const std::function<void(ui::View&)>& visit) {
    for (const auto& sub : root.subviews()) {
        visit(*sub);
        walk(*sub, visit);
    }
}

void eachField(ui::View& root, const std::function<void(ui::TextField&)>& visit) {
    walk(root, [&](ui::View& v) {
        if (auto* f = dynamic_cast<ui::TextField*>(&v)) visit(*f);
    });
}

// The string value: the attributed text's characters when it has one.
std::string stringValue(const ui::TextField& f) { return f.attributedText() ? f.attributedText()->string() : f.text(); }

bool wraps(const ui::TextField& f) {
    return f.lineBreakMode() == LB::WordWrap || f.lineBreakMode() == LB::CharWrap;
}
bool truncating(const ui::TextField& f) {
    const LB m = f.lineBreakMode();
    return m == LB::TruncateHead || m == LB::TruncateTail || m == LB::TruncateMiddle;
}
bool singleLineCandidate(const ui::TextField& f) {
    return !wraps(f) && !stringValue(f).empty() && f.frame().width() > 1 && truncating(f);
}
bool marked(const ui::TextField& f) { return f.identifier() == SettingsWindowController::proseOneLine; }

std::string whole(double v) { return std::to_string(static_cast<long long>(v)); }

// The first `n` characters (not bytes) between curly quotes, always with "…".
std::string excerpt(const std::string& text, size_t n) {
    size_t bytes = 0, chars = 0;
    while (bytes < text.size() && chars < n) {
        const unsigned char c = static_cast<unsigned char>(text[bytes]);
        bytes += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    return "\u201C" + text.substr(0, std::min(bytes, text.size())) + "\u2026\u201D";
}

// The single-line width of the text in the field's font.
double naturalWidth(const ui::TextField& field) {
    auto probe = ui::TextField::label(stringValue(field));
    probe->setFont(field.font());
    return std::ceil(probe->fittingSize().width);
}

// The height the text needs wrapped at the field's width.
double neededHeight(const ui::TextField& field) {
    auto probe = ui::TextField::wrappingLabel(stringValue(field));
    probe->setFont(field.font());
    probe->setPreferredMaxLayoutWidth(field.frame().width());
    return std::ceil(probe->fittingSize().height);
}

void markDirty(ui::View& view) {
    view.setNeedsDisplay();
    for (const auto& sub : view.subviews()) markDirty(*sub);
}

} // namespace

std::optional<double> SettingsWindowController::elidedWidth(const ui::TextField& field) {
    if (wraps(field) || !singleLineCandidate(field)) return std::nullopt;
    const double natural = naturalWidth(field);
    if (natural > field.frame().width() + fitTolerance) return natural;
    return std::nullopt;
}

std::vector<std::string> SettingsWindowController::labelsThatClip(ui::View& root) {
    std::vector<std::string> out;
    eachField(root, [&](ui::TextField& f) {
        if (wraps(f) && !stringValue(f).empty() && f.frame().width() > 1) {
            const double needed = neededHeight(f);
            if (needed > f.frame().height() + fitTolerance)
                out.push_back(whole(f.frame().height()) + "pt row holds " + whole(needed) + "pt of text at " +
                              whole(f.frame().width()) + "pt wide: " + excerpt(stringValue(f), 48));
        }
        if (marked(f)) {
            if (const auto elided = elidedWidth(f))
                out.push_back(whole(f.frame().width()) + "pt prose label holds " + whole(*elided) +
                              "pt of text: " + excerpt(stringValue(f), 48));
        }
    });
    return out;
}

SettingsWindowController::Truncation SettingsWindowController::truncationCandidates(ui::View& root) {
    Truncation out;
    eachField(root, [&](ui::TextField& f) {
        if (!singleLineCandidate(f)) return;
        ++out.seen;
        if (marked(f)) ++out.marked;
        if (const auto elided = elidedWidth(f))
            out.elided.push_back(whole(f.frame().width()) + "pt holds " + whole(*elided) + "pt" +
                                 (marked(f) ? " [marked]" : " [unmarked]") + ": " + excerpt(stringValue(f), 44));
    });
    return out;
}

std::vector<std::string> SettingsWindowController::rangeLines(ui::View& root, double paneWidth, double minimum) {
    std::vector<std::string> out;
    eachField(root, [&](ui::TextField& f) {
        if (!singleLineCandidate(f)) return;
        const double natural = naturalWidth(f);
        const double ratio = paneWidth > 0 ? f.frame().width() / paneWidth : 0;
        if (!(ratio > 0.001)) return;
        if (natural > f.frame().width() + fitTolerance) {
            out.push_back("ALREADY CLIPPED at " + whole(paneWidth) + "pt: " + excerpt(stringValue(f), 38));
            return;
        }
        const double needed = std::ceil(natural / ratio);
        if (needed > minimum)
            out.push_back("fits now, clips below " + whole(needed) + "pt (window can reach " + whole(minimum) +
                          "pt): " + excerpt(stringValue(f), 38));
    });
    return out;
}

std::vector<std::string> SettingsWindowController::paneFrames(ui::View& container) {
    std::vector<std::string> out;
    if (container.subviews().empty()) return out;
    for (const auto& v : container.subviews().front()->subviews()) {
        const Rect f = v->frame();
        out.push_back(v->className() + " " + whole(f.minX()) + "," + whole(f.minY()) + " " + whole(f.width()) + "x" +
                      whole(f.height()));
    }
    return out;
}

bool SettingsWindowController::paneContainsButton(const std::string& title) const {
    if (!container) return false;
    bool found = false;
    walk(*container, [&](ui::View& v) {
        if (auto* b = dynamic_cast<ui::Button*>(&v); b && b->title() == title) found = true;
    });
    return found;
}

bool SettingsWindowController::paneContainsText(const std::string& text) const {
    if (!container) return false;
    bool found = false;
    eachField(*container, [&](ui::TextField& f) { found = found || stringValue(f).find(text) != std::string::npos; });
    return found;
}

std::optional<long> SettingsWindowController::paneTextAfter(const std::string& lead) const {
    if (!container) return std::nullopt;
    std::optional<long> found;
    eachField(*container, [&](ui::TextField& f) {
        if (found) return;
        const std::string text = stringValue(f);
        const size_t at = text.find(lead);
        if (at == std::string::npos) return;
        size_t end = at + lead.size();
        long n = 0;
        bool digits = false;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && n < 1000000) {
            n = n * 10 + (text[end++] - '0');
            digits = true;
        }
        if (digits) found = n;
    });
    return found;
}

std::vector<std::string> SettingsWindowController::paneLabelsFit() const {
    return container ? labelsThatClip(*container) : std::vector<std::string>{};
}

SettingsWindowController::Truncation SettingsWindowController::paneTruncationCandidates() const {
    return container ? truncationCandidates(*container) : Truncation{};
}

SettingsWindowController::TruncationRange SettingsWindowController::paneTruncationRange() const {
    if (!container || container->bounds().width() <= 1) return {};
    auto lines = rangeLines(*container, container->bounds().width(), minPaneWidth);
    const int count = int(lines.size());
    return {std::move(lines), count, minPaneWidth};
}

std::string SettingsWindowController::paneGeometry() const {
    if (!window || !window->contentView() || !container || container->subviews().empty()) return "no pane";
    const auto& content = window->contentView();
    const auto& root = container->subviews().front();
    const Rect inContent = content->convertRectFromWindow(container->convertRectToWindow(root->frame()));
    const Rect inside = inContent.intersection(content->bounds());
    const double rootHeight = root->frame().height();
    const double share = rootHeight <= 1 ? 1 : (inside.isEmpty() ? 0 : inside.height() / rootHeight);
    char line[160];
    std::snprintf(line, sizeof line, "pane %.0fx%.0f at y=%.0f in a %.0f-tall window, %.0f%% inside",
                  root->frame().width(), rootHeight, inContent.minY(), content->bounds().height(), share * 100);
    return line;
}

SettingsWindowController::OffscreenRender SettingsWindowController::renderOffscreen(Pane pane,
                                                                                    const std::string& appearance) {
    if (!window || !renderedAppearance || *renderedAppearance != appearance) {
        bypassScrollForRender = true;
        if (auto look = platform::Appearance::named(appearance)) platform::Appearance::setApplicationDefault(*look);
        if (window) {
            window->willClose = nullptr;
            window->didResize = nullptr;
        }
        window.reset();
        container.reset();
        sidebar.reset();
        paneScroll.reset();
        bypassViewport.reset();
        build();
        renderedAppearance = appearance;
    }
    bypassScrollForRender = true;
    const auto titleBar = [this] { return window->frame().height() - window->contentLayoutRect().height(); };
    if (window) {
        const Rect f = window->frame();
        window->setFrame({f.minX(), f.minY(), contentWidth, titleBar() + contentHeight}, false);
    }
    const int row = int(std::find(allPanes().begin(), allPanes().end(), pane) - allPanes().begin());
    current = pane;
    if (sidebar) sidebar->selectRow(row, false);
    renderPane();
    if (window && lastPaneHeight > window->contentLayoutRect().height()) {
        const Rect f = window->frame();
        window->setFrame({f.minX(), f.minY(), f.width(), lastPaneHeight + titleBar() + 8}, false);
        if (sidebar) sidebar->selectRow(row, false);
        renderPane();
    }
    if (!window || !window->contentView() || !container) return {};

    auto& content = *window->contentView();
    content.layoutSubtreeIfNeeded();
    markDirty(content);

    auto root = container->subviews().empty() ? container : container->subviews().front();
    OffscreenRender out;
    if (ui::View* holder = root->superview()) {
        auto keep = root;
        root->removeFromSuperview();
        out.image = capture(*root, true);
        holder->addSubview(keep);
    } else {
        out.image = capture(*root, true);
    }
    out.frames = paneFrames(*container);
    return out;
}

} // namespace orv
