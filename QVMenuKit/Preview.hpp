#pragma once
// Still renders of the kit's controls in a fixed, representative state, for
// design previews and screenshots. The caller puts the style and colour
// scheme in the environment above the render; every callback does nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVMenuKit/ActionMenu.hpp"
#include "QVMenuKit/DateField.hpp"
#include "QVMenuKit/Dialog.hpp"
#include "QVMenuKit/MenuRules.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/ui/View.hpp"

namespace orv {

// Builds its content from the environment's style and scheme once it is
// in a host, and marks the render still unless `live`.
class QVPreviewStyled : public QVEnvironmentHost {
public:
    using Builder = std::function<std::shared_ptr<platform::ui::View>(const QVMenuStyle&, ColorScheme)>;
    QVPreviewStyled(bool live, Builder content);
    const bool live;
    platform::ui::View* content() const;
    bool isFlipped() const override { return true; }
    platform::Size intrinsicContentSize() const override;
    void layout() override;
    void viewDidMoveToSuperview() override;

private:
    void ensure() const;
    Builder builder_;
    mutable std::shared_ptr<platform::ui::View> content_;
    mutable const platform::ui::View* builtUnder_ = nullptr;
};

namespace QVMenuKitPreview {

// A field above its open option list (options by position).
std::shared_ptr<QVPreviewStyled> menuPositions(const std::string& label, std::vector<QVMenuOption<size_t>> options,
                                               std::optional<size_t> selection, std::optional<size_t> highlight,
                                               std::optional<std::string> query, double width, bool live);

template <class Value>
std::shared_ptr<QVPreviewStyled> menu(const std::string& label, const std::vector<QVMenuOption<Value>>& options,
                                      const std::optional<Value>& selection,
                                      const std::optional<Value>& highlight = std::nullopt,
                                      std::optional<std::string> query = std::nullopt, double width = 250,
                                      bool live = false) {
    std::vector<QVMenuOption<size_t>> byPosition;
    std::optional<size_t> sel, hi;
    for (size_t i = 0; i < options.size(); ++i) {
        const auto& o = options[i];
        byPosition.emplace_back(o.label, i, o.detail, o.group, o.disabled);
        if (selection && !sel && o.value == *selection) sel = i;
        if (highlight && !hi && o.value == *highlight) hi = i;
    }
    return menuPositions(label, std::move(byPosition), sel, hi, std::move(query), width, live);
}

// A date field above its open date popup; `today` is the calendar's today.
std::shared_ptr<QVPreviewStyled> calendar(QVDateComponents components, double selection, double today,
                                          const Calendar& calendar, int step = 30);
// A month calendar under a heading, in the sheet form.
std::shared_ptr<QVPreviewStyled> sheetCalendar(double selection, double today, const Calendar& calendar,
                                               const std::string& title = "Date");

std::shared_ptr<QVPreviewStyled> actions(std::vector<QVMenuSection> sections, const std::string& button = "More",
                                         std::optional<std::string> highlight = std::nullopt);
std::shared_ptr<QVPreviewStyled> contextMenu(std::vector<QVMenuSection> sections,
                                             std::optional<std::string> title = std::nullopt, bool drilled = false,
                                             std::optional<std::string> highlight = std::nullopt);
std::shared_ptr<QVPreviewStyled> dialog(const QVDialogContent& content, platform::Size page = {620, 380});
std::shared_ptr<QVPreviewStyled> sheetMenuPositions(const std::string& label, std::vector<QVMenuOption<size_t>> options,
                                                    std::optional<size_t> selection);
template <class Value>
std::shared_ptr<QVPreviewStyled> sheetMenu(const std::string& label, const std::vector<QVMenuOption<Value>>& options,
                                           const std::optional<Value>& selection) {
    std::vector<QVMenuOption<size_t>> byPosition;
    std::optional<size_t> sel;
    for (size_t i = 0; i < options.size(); ++i) {
        const auto& o = options[i];
        byPosition.emplace_back(o.label, i, o.detail, o.group, o.disabled);
        if (selection && !sel && o.value == *selection) sel = i;
    }
    return sheetMenuPositions(label, std::move(byPosition), sel);
}
std::shared_ptr<QVPreviewStyled> sheetActions(std::vector<QVMenuSection> sections, const std::string& title = "More");
std::shared_ptr<QVPreviewStyled> dialogCard(const QVDialogContent& content);
std::shared_ptr<QVPreviewStyled> field(const std::string& text, bool placeholder = false, bool date = false,
                                       bool time = false);

} // namespace QVMenuKitPreview

} // namespace orv
