#pragma once
// Resolving the account's layout against this Mac's copy and adopting a
// newer one from another Mac into this Mac's plan. Main thread unless said.
#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/layoutsync/LayoutRecords.hpp"

namespace orv::LayoutSync {

// `resolve` runs on the vault's queue and touches
// only its arguments.
std::optional<std::string> resolve(const std::optional<std::string>& local, const std::string& incoming);
MoveRecords unionOf(const std::optional<MoveRecords>& a, const std::optional<MoveRecords>& b);
bool shouldAdopt(const std::optional<AccountLayout>& layout, const std::string& thisDevice, double appliedAt);
// Bounds of what another Mac's layout may bring: a layout file (or a named
// layout) past them is refused and this Mac's copy stays.
inline constexpr size_t maxPlanEntries = 500;
size_t planEntries(const IconPlan& plan);
// The entries of this Mac's plan the incoming plan lacks keep their row when
// `seenHere` is empty (nothing recorded yet) or holds the entry's app (its
// key, as the census records first sightings): an entry adopted from another
// Mac and since dropped there does not stay here for good.
IconPlan merge(const IconPlan& incoming, const IconPlan& local, const std::set<std::string>& seenHere = {});
IconPlan adopting(const AccountLayout& layout, const IconPlan& local, const std::set<std::string>& seenHere = {});
bool adoptIfNeeded(const std::string& configID, const std::string& reason, bool force = false);
void afterPull(const std::string& reason);
// When the named layout this Mac follows was deleted elsewhere: back to the
// shared layout, adopted with force; whether that adopted. None otherwise.
std::optional<bool> leaveDeletedLayout();
// Set when a deleted named layout sends this Mac back to the shared one;
// the order pass reads and clears it.
bool& forceOrderOnce();

// After an adoption: the divider placed, the settled notice posted and a
// restore pass armed.
void settleAfterAdoption();

} // namespace orv::LayoutSync
