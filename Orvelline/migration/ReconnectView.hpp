#pragma once
// The reconnect page: a title, the line naming the Mac the settings came
// from, the rows by section ("Permissions", then "Accounts", then any
// other), each with its symbol, title, status and, while it needs the
// person, its button; and the Done button in the product's accent.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/migration/ReconnectRules.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"

namespace orv::QVReconnectView {

inline constexpr double pageWidth = 460;

std::string title(const QVReconnectModel& model);
// "Your settings came from <Mac>. Reconnect what this Mac needs here."; empty
// when the model names no former Mac.
std::string movedLine(const QVReconnectModel& model);
// The status text of a row ("Checking…" while checking).
std::string statusText(const QVReconnectItem& item, const QVReconnectStatus& status);
// Sections in the order they show, each with its rows.
std::vector<std::pair<std::string, std::vector<const QVReconnectItem*>>> sections(const QVReconnectModel& model);

struct Actions {
    std::function<void(const std::string& rowID)> act;
    std::function<void()> done;
};

// The page's tree for the model as it reads now, in one appearance.
WizardNodePtr body(const QVReconnectModel& model, const platform::Color& accent, bool dark, const Actions& actions);
// A page view that follows the model (rebuilt on each change).
std::shared_ptr<WizardPageView> make(const std::shared_ptr<QVReconnectModel>& model, platform::Color accent,
                                     bool dark, Actions actions);
// The height the page takes at pageWidth.
double height(const QVReconnectModel& model, const platform::Color& accent, bool dark);

} // namespace orv::QVReconnectView
