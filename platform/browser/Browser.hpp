#pragma once
// The simulated Mac's default browser: its tabs, kept in
// $ORV_SIMMAC/browser.json (0600) for every process of the user. Every web
// address the system opens becomes a tab; `simmac browser` loads a tab
// through the simulated internet and drives the page as the person would.
// A tab never keeps a sign-in's one-time code: the page hands the return
// address on at once.
#include <optional>
#include <string>
#include <vector>

namespace platform::browser {

struct Tab {
    int number = 0;
    std::string address;
    std::string title; // empty until the page was loaded
    // A web-authentication sheet's private page: the session it belongs to,
    // its app (bundle id and process) and the callback scheme that ends it.
    bool privateSheet = false;
    std::string session, owner, callbackScheme;
    int pid = 0;
};

std::vector<Tab> tabs();
// Adds a tab for the address; its number, or nothing when the state file
// could not be written (`why`).
std::optional<int> open(const std::string& address, std::string* why = nullptr);
// The tab now shows `address` with `title`; false when there is no such tab.
// A private sheet's page (the tab carries `sheet`'s session fields).
std::optional<int> openSheet(const Tab& sheet, std::string* why = nullptr);
bool show(int number, const std::string& address, const std::string& title);
bool close(int number);

} // namespace platform::browser
