#pragma once
// The updater's self tests: the gate, the install location and the check
// for a running copy (Selftests.cpp).
#include <string>
#include <vector>

namespace orv::QVUpdate {

struct SelftestFindings {
    std::vector<std::string> failures;
    std::vector<std::string> notes;
};
SelftestFindings gateSelftest();
std::vector<std::string> locationSelftest();
SelftestFindings copyCheckSelftest();

} // namespace orv::QVUpdate
