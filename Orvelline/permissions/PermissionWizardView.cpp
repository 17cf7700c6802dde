#include "Orvelline/permissions/PermissionWizardView.hpp"

#include "Orvelline/permissions/ChecklistScreen.hpp"

namespace orv {

double QVPermissionWizardView::checklistHeight(int count, const std::optional<std::string>& subtitle,
                                               const std::vector<std::string>& benefits) {
    // The page itself, measured with stand-ins where only the height of a
    // line matters (the mark, titles and buttons are one line each).
    const QVResolvedBrand brand(QVWizardBrand([](bool) { return platform::Color::black(); },
                                              [](bool) { return platform::Color::black(); },
                                              [](bool) { return platform::Color::black(); }, {},
                                              [](bool) { return platform::Color::black(); }, {}, {}),
                                false);
    std::vector<ChecklistScreen::Row> rows;
    for (int i = 0; i < count; ++i) {
        ChecklistScreen::Row row;
        row.id = "row" + std::to_string(i);
        row.title = "Permission";
        row.benefit = size_t(i) < benefits.size() ? benefits[size_t(i)] : "";
        row.buttonLabel = "Open Settings";
        rows.push_back(row);
    }
    const auto page = ChecklistScreen::page(brand, "", subtitle.value_or(""), rows, {}, {}, {});
    return page->measure(checklistWidth).height;
}

} // namespace orv
