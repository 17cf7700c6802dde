#pragma once
// The stepper's first page: what the product asks of macOS, one row per
// permission ticked when granted, "Get Started" and "Not now".
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"

namespace orv {

struct SummaryScreen {
    QVResolvedBrand brand;
    QVWizardProduct product;
    std::vector<QVPermission> permissions;
    std::map<std::string, bool> granted;
    std::function<void()> start;
    std::function<void()> notNow;

    // The sentence under the title.
    std::string subtitle() const;
    std::string footnote() const;
    WizardNodePtr body() const;
};

} // namespace orv
