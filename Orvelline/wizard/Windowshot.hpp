#pragma once
// `--permission-windowshot <folder>`: every screen and state of the wizard
// in dark and light, plus the drag helper's card in its three modes, as PNG
// files, each screen with a verdict on whether its content fits the window.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/wizard/ChecklistScreen.hpp"
#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/WizardProduct.hpp"
#include "Orvelline/wizard/WizardStyle.hpp"

namespace orv::QVPermissionWizard {

struct WindowShot {
    std::string name;
    int step = -1;
    std::set<std::string> granted;
    bool asked = false;
    bool legacyNotice = false;
    std::optional<std::string> inSettings;
};

// The shots of a style for these permissions and extra checklist steps.
std::vector<WindowShot> windowShots(QVWizardStyle style, const QVWizardProduct& product,
                                    const std::vector<QVPermission>& permissions,
                                    const std::vector<QVChecklistStep>& steps);

// The fit verdict of one frame and whether it joins the fold list.
struct FitVerdict {
    std::string text;
    bool folds = false;
};
// `scrollExcess`: how far the first scroll view's document runs past its
// visible part (none without a scroll view); `cutRows`: rows whose text was
// cut; `checklistPage`: a negative step in the checklist style.
FitVerdict fitVerdict(double pageHeight, std::optional<double> scrollExcess, bool checklistPage,
                      const std::set<std::string>& cutRows);

// 0: every frame written and nothing past the fold; 1: a frame not written
// or something past the fold; 2: not configured.
int runWindowshotCLI(const std::string& outDir);

} // namespace orv::QVPermissionWizard
