#pragma once
// The records one Mac publishes its menu-bar layout in, and their files'
// format: compact JSON with sorted keys at every level, so equal layouts give
// equal bytes on every Mac. Pure; any thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"

namespace orv::LayoutSync {

// Where the person last put one plan entry.
struct MoveRecord {
    std::string side;                 // "keep", "hide" or "alwaysHide"
    std::optional<std::string> after; // the entry it follows in that list; none when first
    double at = 0;                    // seconds since 1970
    friend bool operator==(const MoveRecord&, const MoveRecord&) = default;
};

using MoveRecords = std::map<std::string, MoveRecord>; // plan entry id -> record

// One Mac's published layout.
struct AccountLayout {
    IconPlan plan;
    double editedAt = 0; // 0: never stamped
    std::string editedOn;     // the publishing Mac's layout device id
    std::string editedOnName; // its name then
    std::optional<std::vector<std::string>> mainOrder; // item keys, left to right
    std::optional<MoveRecords> moves;
    friend bool operator==(const AccountLayout&, const AccountLayout&) = default;
};

struct NamedLayout {
    std::string name;
    double nameEditedAt = 0;
    std::optional<AccountLayout> layout;
    std::optional<double> deletedAt;
    // No tombstone, or one older than the latest rename or arrangement.
    bool isLive() const;
    friend bool operator==(const NamedLayout&, const NamedLayout&) = default;
};

// The tombstones a file of named layouts keeps, newest first: at most this
// many, and those whose ids and names, with this much each for the rest of
// the entry, fit the budget.
inline constexpr size_t keptTombstones = 200;
inline constexpr size_t tombstoneBudget = 32 * 1024;
inline constexpr size_t tombstoneOverhead = 64;
// An entry whose id or name is longer is dropped as it is read: no layout a
// person names comes near it.
inline constexpr size_t longestIdOrName = 1024;

struct NamedLayouts {
    std::map<std::string, NamedLayout> layouts; // id -> layout
    // Both Macs merging each other's file reach the same set.
    static std::map<std::string, NamedLayout> merge(const std::map<std::string, NamedLayout>& local,
                                                    const std::map<std::string, NamedLayout>& incoming);
    friend bool operator==(const NamedLayouts&, const NamedLayouts&) = default;
};

// Strict: the four stamped fields and the plan's five members required,
// lists and orders of strings only; records whose side word is not one of the
// three are dropped. None for anything else.
std::optional<AccountLayout> decode(const std::string& bytes);
// Sorted keys at every level, the plan included; none only if it cannot be encoded.
std::optional<std::string> encode(const AccountLayout& layout);
// Strict as decode; entries past `longestIdOrName` are dropped, and the
// tombstones kept are those a merge keeps, so a merge with itself changes nothing.
std::optional<NamedLayouts> decodeNamed(const std::string& bytes);
std::optional<std::string> encodeNamed(const NamedLayouts& named);
// The plan alone, with sorted keys (the pre-sync backup uses the plan's own text).
std::optional<std::string> encodeSortedPlan(const IconPlan& plan);

enum class IdentityVerdict { keep, bind, remint };
// An empty string counts as missing.
IdentityVerdict identityVerdict(const std::optional<std::string>& bound, const std::optional<std::string>& here,
                                const std::optional<std::string>& sharedUnderName, const std::string& myName);

} // namespace orv::LayoutSync
