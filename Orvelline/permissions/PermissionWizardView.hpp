#pragma once
// The wizard's root view: its sizes and the height its checklist needs.
#include <optional>
#include <string>
#include <vector>

namespace orv {

class QVPermissionWizardView {
public:
    static constexpr double checklistWidth = 580;
    static constexpr double minHeight = 560;
    // The height the checklist page needs for `count` rows under `subtitle`
    // with those benefit texts, measured with the system font; rows grow
    // with their text while `QVChecklistFit::growRows` is on.
    static double checklistHeight(int count, const std::optional<std::string>& subtitle,
                                  const std::vector<std::string>& benefits);
};

} // namespace orv
