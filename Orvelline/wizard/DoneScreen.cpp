#include "Orvelline/wizard/DoneScreen.hpp"

#include "Orvelline/wizard/WizardCommon.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Font;
using platform::FontWeight;

namespace {

std::string listedTitles(const std::vector<std::string>& titles) {
    if (titles.empty()) return "";
    if (titles.size() == 1) return titles[0];
    if (titles.size() == 2) return titles[0] + " and " + titles[1];
    std::string out;
    for (size_t i = 0; i + 1 < titles.size(); ++i) out += (i ? ", " : "") + titles[i];
    return out + ", and " + titles.back();
}

} // namespace

std::vector<QVPermission> DoneScreen::outstanding() const {
    std::vector<QVPermission> out;
    for (const auto& p : permissions) {
        const auto it = granted.find(p.id);
        if (it == granted.end() || !it->second) out.push_back(p);
    }
    return out;
}

std::string DoneScreen::title() const { return outstanding().empty() ? "All set." : "Ready when you are."; }

std::string DoneScreen::subtitle() const {
    const auto off = outstanding();
    if (off.empty()) return product.name + " has everything it needs.";
    return stillOffLine(off, product.name);
}

std::string DoneScreen::footnote() const {
    return "Change these any time from " + product.reopenPlace() +
           ", or in System Settings\u00A0›\u00A0Privacy\u00A0&\u00A0Security.";
}

std::string DoneScreen::stillOffLine(const std::vector<QVPermission>& outstanding, const std::string& product) {
    std::vector<std::string> all, required;
    for (const auto& p : outstanding) {
        all.push_back(p.title);
        if (!p.isOptional) required.push_back(p.title);
    }
    if (!required.empty()) {
        const std::string pronoun = required.size() == 1 ? "it" : "them";
        return product + " needs " + listedTitles(required) + " to work. Go back to turn " + pronoun + " on, " +
               "or turn " + pronoun + " on any time later.";
    }
    if (outstanding.size() == 1 && outstanding[0].costOfSkipping) {
        const std::string cost = wizardTrimmed(*outstanding[0].costOfSkipping);
        if (!cost.empty()) return product + " works now. " + outstanding[0].title + " is still off. " + cost;
    }
    const bool one = all.size() == 1;
    return product + " works now. " + listedTitles(all) + " " + (one ? "is" : "are") + " still off. " +
           "You can turn " + (one ? "it" : "them") + " on any time.";
}

WizardNodePtr DoneScreen::body() const {
    const auto centred = [&](const std::string& text, const Font& font) {
        return WizardNode::balanced(WizardNode::text(text, font, brand.inkMuted, platform::TextAlignment::Center))
            ->padding(WizardEdges::horizontal(40))
            ->fillWidth();
    };
    return WizardNode::column(
               16, WizardAlign::center,
               {WizardNode::spacer(), WizardCommon::mark(brand, 44),
                WizardNode::text(title(), Font::system(24, FontWeight::Semibold), brand.ink),
                centred(subtitle(), Font::system(13.5)),
                WizardCommon::primaryButton(brand, "Done", 26, close)->padding({4, 0, 0, 0}),
                centred(footnote(), Font::system(11)), WizardNode::spacer()})
        ->padding({platform::ui::Window::titleBarHeight, 0, 0, 0})
        ->fillWidth();
}

} // namespace orv
