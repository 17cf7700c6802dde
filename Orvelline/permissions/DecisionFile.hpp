#pragma once
// The decision log's rules that do not touch the file.
#include <optional>
#include <string>
#include <vector>

namespace orv::QVDecisionFile {

// Installed copies and other copies (Downloads, a disk image) log their
// decisions; build copies and tool runs never do.
bool mayLogDecision(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                    const std::vector<std::string>& arguments, const std::string& homeDir);

} // namespace orv::QVDecisionFile
