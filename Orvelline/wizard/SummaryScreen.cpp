#include "Orvelline/wizard/SummaryScreen.hpp"

#include "Orvelline/wizard/ChecklistScreen.hpp"
#include "Orvelline/wizard/WizardCommon.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Font;
using platform::FontWeight;

std::string SummaryScreen::subtitle() const {
    int optional = 0;
    for (const auto& p : permissions) optional += p.isOptional ? 1 : 0;
    const std::string ask = ChecklistScreen::askLine(int(permissions.size()) - optional, optional);
    const std::string lead = product.summaryLead ? wizardTrimmed(*product.summaryLead) : "";
    if (!lead.empty()) return lead + " It " + ask;
    return product.name + " " + ask;
}

std::string SummaryScreen::footnote() const {
    return "You can change any of these later in System Settings, or from " + product.reopenPlace() + ".";
}

WizardNodePtr SummaryScreen::body() const {
    std::vector<WizardNodePtr> rows;
    for (const auto& p : permissions) {
        const auto it = granted.find(p.id);
        const bool on = it != granted.end() && it->second;
        auto detail = WizardNode::column(3, WizardAlign::start,
                                         {WizardCommon::rowTitle(brand, p.title, p.isOptional),
                                          WizardNode::text(p.benefit, Font::system(12.5), brand.inkMuted)});
        rows.push_back(WizardNode::row(12, WizardAlign::start,
                                       {WizardCommon::stateSymbol(brand, on), detail, WizardNode::spacer(0)})
                           ->padding(WizardEdges::all(14))
                           ->background(brand.card, 10, brand.cardLine)
                           ->fillWidth()
                           ->identifier("row:" + p.id));
    }
    auto header = WizardNode::column(
                      14, WizardAlign::start,
                      {WizardCommon::mark(brand, 40),
                       WizardNode::text("Set up " + product.name, Font::system(26, FontWeight::Semibold), brand.ink),
                       WizardNode::text(subtitle(), Font::system(14), brand.inkMuted)})
                      ->padding({0, 28, 22, 28})
                      ->fillWidth(WizardAlign::start);
    auto list = WizardNode::column(10, WizardAlign::center, rows)->padding(WizardEdges::horizontal(28))->fillWidth();
    auto startRow = WizardNode::row(0, WizardAlign::center,
                                    {WizardNode::spacer(), WizardCommon::primaryButton(brand, "Get Started", 22, start),
                                     WizardNode::spacer()})
                        ->padding({28, 0, 0, 0})
                        ->fillWidth();
    auto notNowRow = WizardNode::row(0, WizardAlign::center,
                                     {WizardNode::spacer(), WizardCommon::link(brand, "Not now", notNow),
                                      WizardNode::spacer()})
                         ->padding({12, 0, 0, 0})
                         ->fillWidth();
    auto foot = WizardNode::balanced(WizardNode::text(footnote(), Font::system(11), brand.inkMuted,
                                                      platform::TextAlignment::Center))
                    ->padding({0, 28, 16, 28})
                    ->fillWidth();
    return WizardNode::column(0, WizardAlign::start,
                              {WizardNode::spacer(platform::ui::Window::titleBarHeight + 8), header, list, startRow, notNowRow,
                               WizardNode::spacer(12), foot});
}

} // namespace orv
