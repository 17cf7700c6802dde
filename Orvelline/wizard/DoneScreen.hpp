#pragma once
// The stepper's last page: everything on, or what is still off and what
// that costs, and "Done".
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"

namespace orv {

struct DoneScreen {
    QVResolvedBrand brand;
    QVWizardProduct product;
    std::map<std::string, bool> granted;
    std::vector<QVPermission> permissions;
    std::function<void()> close;

    // The permissions, in order, whose reading is not true.
    std::vector<QVPermission> outstanding() const;
    std::string title() const;
    std::string subtitle() const;
    std::string footnote() const;
    WizardNodePtr body() const;

    // Names what is still off (and, for one optional permission, its cost).
    static std::string stillOffLine(const std::vector<QVPermission>& outstanding, const std::string& product);
};

} // namespace orv
