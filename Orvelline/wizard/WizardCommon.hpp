#pragma once
// Pieces the wizard's pages share: the mark, the state symbol of a row, the
// "Optional" chip and the filled primary button.
#include <functional>
#include <string>

#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"

namespace orv::WizardCommon {

// The brand's mark framed to `height` points, its width its own.
WizardNodePtr mark(const QVResolvedBrand& brand, double height);
// The filled tick of a granted row, else an empty circle in the quiet colour.
WizardNodePtr stateSymbol(const QVResolvedBrand& brand, bool granted);
// The "Optional" capsule.
WizardNodePtr optionalChip(const QVResolvedBrand& brand);
// A title beside the chip when the row is optional.
WizardNodePtr rowTitle(const QVResolvedBrand& brand, const std::string& title, bool isOptional);
// A button in the accent with the on-accent label.
WizardNodePtr primaryButton(const QVResolvedBrand& brand, const std::string& title, double horizontalInset,
                            std::function<void()> action);
// An underlined text link in the muted ink.
WizardNodePtr link(const QVResolvedBrand& brand, const std::string& title, std::function<void()> action);

} // namespace orv::WizardCommon
