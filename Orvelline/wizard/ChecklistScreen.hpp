#pragma once
// The checklist page: the product's mark and title, one row per permission
// and per extra step that ticks by itself, each with the one button that
// moves it on, then "Skip for now" and "Done".
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"

namespace orv {

// A row of the checklist that is not a permission.
struct QVChecklistStep {
    std::string id;
    std::string title;
    std::string benefit;
    std::string symbol;
    std::string buttonLabel;
    std::string outline = "FINISH IN SYSTEM SETTINGS";
    bool isOptional = false;
    std::function<bool()> isDone;
    std::function<void()> start;
};

// What one checklist row shows.
struct QVChecklistItem {
    std::string id;
    std::string title;
    std::string benefit;
    std::string symbol;
    bool isOptional = false;
    std::string buttonLabel;
    std::string outline = "FINISH IN SYSTEM SETTINGS";
    std::string accessibilityName;

    QVChecklistItem() = default;
    explicit QVChecklistItem(const QVChecklistStep& step);
};

// The rows' frames in the page's coordinates (y down), by row id; the rows'
// reports are merged into one map.
struct QVChecklistRowFrames {
    using Value = std::map<std::string, platform::Rect>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, const Value& next);
};

// Whether rows grow to fit their text, and which rows' text was cut at the
// last placement.
struct QVChecklistFit {
    static inline bool growRows = true;
    static inline std::set<std::string> cutRows;
    static void report(const std::string& id, bool cut);
};

struct ChecklistScreen {
    QVResolvedBrand brand;
    QVWizardProduct product;
    std::vector<QVPermission> permissions;
    std::vector<QVChecklistStep> steps;
    std::map<std::string, bool> granted;
    std::map<std::string, bool> tickedDead;
    std::optional<std::string> inSettingsID;
    std::function<void(const std::string& id)> act;
    std::function<void()> skip;
    std::function<void()> finish;
    // Rows switched on that this process cannot see until it reopens.
    std::set<std::string> heldUnseen;
    // Rows switched off in System Settings that this process still reads on
    // until it reopens: the row says so in place of its benefit.
    std::set<std::string> revokedUnseen;
    static constexpr const char* quitAndReopen = "Quit and Reopen";
    static std::string revokedUnseenNote(const QVWizardProduct& product);

    WizardNodePtr body() const;
    // The frames the rows reported when `page` last placed this body.
    static QVChecklistRowFrames::Value rowFrames(const WizardPageView& page);

    // The ask predicate (no subject) for the counts of required and optional
    // permissions.
    static std::string askLine(int required, int optional);
    static std::string subtitleText(const QVWizardProduct& product, int permissionCount, int optionalCount,
                                    bool hasSteps);

    // One row of the page (shared with the page's height).
    struct Row {
        std::string id, title, benefit;
        bool isOptional = false;
        bool granted = false;
        std::optional<std::string> buttonLabel; // none: no button
        bool outlined = false;
        std::string symbol;
    };
    static WizardNodePtr page(const QVResolvedBrand& brand, const std::string& productName,
                              const std::string& subtitle, const std::vector<Row>& rows,
                              const std::function<void(const std::string&)>& act, const std::function<void()>& skip,
                              const std::function<void()>& finish);
    // The row metrics: the benefit column's width and its font size.
    static constexpr double benefitWidth = 304;
    static constexpr double benefitFontSize = 12;
};

} // namespace orv
