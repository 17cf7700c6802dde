#pragma once
// From macOS 27 the system hides applications run from the person's home
// folder whenever anything is concealed, even ones the plan keeps visible.
// This tells the person once per set of such applications, with a user
// notification, and remembers the sets it has told.
#include <string>
#include <vector>

namespace orv::HomeFolderNotice {

inline constexpr const char* toldKey = "conceal27.leavingNoticeSets";
inline constexpr const char* requestId = "orvelline.conceal27.leaving";
inline constexpr size_t maxTold = 20;

// Offers the notice for these display names; returns at once.
void post(const std::vector<std::string>& names);
// The names sorted and joined with "|".
std::string signature(std::vector<std::string> names);
bool shouldPost(const std::vector<std::string>& names, const std::vector<std::string>& told);
std::string title(const std::vector<std::string>& names);
std::string body(const std::vector<std::string>& names);

} // namespace orv::HomeFolderNotice
