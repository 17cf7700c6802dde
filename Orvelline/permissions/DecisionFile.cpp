#include "Orvelline/permissions/DecisionFile.hpp"

#include "Orvelline/permissions/SurvivalCore.hpp"

namespace orv::QVDecisionFile {

bool mayLogDecision(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                    const std::vector<std::string>& arguments, const std::string& homeDir) {
    const auto kind = QVSurvivalCore::writerKind(bundlePath, resolvedPath, arguments, homeDir);
    return kind == QVSurvivalCore::WriterKind::installed || kind == QVSurvivalCore::WriterKind::other;
}

} // namespace orv::QVDecisionFile
