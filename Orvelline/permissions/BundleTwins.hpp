#pragma once
// The names under which this app can appear in a privacy list: its own
// bundle's names and those of the other installed copies of it (the same
// identifier, or the former product's), so the wizard can tell a person
// which row to look for.
#include <optional>
#include <string>
#include <vector>

namespace orv::QVBundleTwins {

// CFBundleDisplayName, CFBundleName and the file name without ".app", in
// that order, each once.
std::vector<std::string> listedNames(const std::string& bundlePath);
// The running app's listed names, then the other installed copies', keeping
// those that differ from `name` ignoring case, each once (ignoring case).
std::vector<std::string> names(const std::string& differingFrom);

// The other installed copies: bundles directly inside /Applications and
// ~/Applications whose identifier is `ownID` or one of `formerIDs`, other
// than `running`. Found once per run by `names`.
std::vector<std::string> installedCopies(const std::string& running, const std::string& ownID,
                                         const std::vector<std::string>& formerIDs);

// Tests: find the copies again on the next use.
void resetForTests();

} // namespace orv::QVBundleTwins
