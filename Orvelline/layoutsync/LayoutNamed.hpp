#pragma once
// Named layouts: Macs that follow one match each other, apart from the
// shared layout; made, renamed and deleted on the vault's queue, followed by
// choice, and the status line of the followed one. Main thread unless said.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/layoutsync/LayoutRecords.hpp"

namespace orv::LayoutSync {

// The shared layout's name, which no named layout may take.
inline constexpr const char* sharedName = "Shared by all my Macs";
struct Profile {
    std::string id;
    std::string name;
    friend bool operator==(const Profile&, const Profile&) = default;
};
// Queues a change of layouts.json on the vault's queue; `then(written)` runs
// later on the main thread. A file that does not read is never changed.
void mutateNamed(std::function<bool(NamedLayouts&)> change, std::function<void(bool)> then);
// A fresh id (8 lower-case hex digits) that no entry of `existing` holds.
std::string newProfileID(const NamedLayouts& existing);
std::string profileName(const std::string& id);
// The live named layouts, by name under the localized case-insensitive order.
std::vector<Profile> profiles();
bool nameIsFree(const std::string& name, const std::vector<std::string>& among);
// The vault's resolver of layouts.json (its queue; touches only its arguments).
std::optional<std::string> resolveNamed(const std::optional<std::string>& local, const std::string& incoming);
// Follows a live named layout, or the shared one for the empty id.
bool useProfile(const std::string& id);
void newProfile(const std::string& name, std::function<void(std::optional<std::string>)> done = {});
void renameProfile(const std::string& id, const std::string& name, std::function<void(bool)> done = {});
void deleteProfile(const std::string& id, std::function<void(bool)> done = {});
// "Travel: last arranged on this Mac, Mar 3 at 4:05pm."; none before any edit.
std::optional<std::string> statusLine();

} // namespace orv::LayoutSync
