#pragma once
// The keychain's generic passwords on the simulated Mac
// ($ORV_SIMMAC/keychain/items.json, a file 0600 in a 0700 folder): items
// keyed by service, account and access group. Item data is sealed on disk
// (AES-256-GCM under $ORV_SIMMAC/keychain/key, 0600, made on first write);
// data an older build wrote in the clear is read as it is and sealed at the
// next write. An access group must be one
// of the process's groups (its signature's "keychain-access-groups"
// entitlement, unless the Mac takes them away), the first being its default
// one. Every call answers a status as the Security framework does and is
// recorded in the process; nothing here prints or logs an item's data.
// A scratch keychain, while one is open, takes every call of the process
// into memory, gone when it closes. Any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::keychain {

using Status = int32_t;
inline constexpr Status kSuccess = 0;
inline constexpr Status kItemNotFound = -25300;
inline constexpr Status kDuplicateItem = -25299;
inline constexpr Status kInteractionNotAllowed = -25308;
inline constexpr Status kMissingEntitlement = -34018;
inline constexpr Status kParam = -50; // a query that cannot name an item
inline constexpr Status kIO = -36;    // the store could not be written

enum class Accessible { Unset, AfterFirstUnlock, AfterFirstUnlockThisDeviceOnly };

// What a call reaches. Without an account it reaches every account of the
// service; without a group every group the process holds.
struct Query {
    std::string service;
    std::optional<std::string> account;
    std::optional<std::string> accessGroup;
    bool dataProtection = false;
    // A data read that would need the person (an item marked so) fails with
    // kInteractionNotAllowed rather than showing a dialog.
    bool authenticationUIFail = false;
};

struct Item {
    std::string service;
    std::string account;
    std::string accessGroup;
    std::string label;
    Accessible accessible = Accessible::Unset;
    bool synchronizable = false;
    bool dataProtection = false;
    bool needsInteraction = false; // reading its data asks the person
    std::string data; // empty when the call asked for attributes only
};

// The attributes an item gets when it is added.
struct NewItem {
    std::string label;
    Accessible accessible = Accessible::Unset;
    bool synchronizable = false;
};

enum class Limit { One, All };

// Items found, in the order they were added; kItemNotFound when none.
Status copyMatching(const Query& q, Limit limit, bool withData, std::vector<Item>& found);
// An account is needed; the group defaults to the process's first one.
Status add(const Query& q, const std::string& data, const NewItem& attributes);
// Replaces the data of every item the query reaches.
Status update(const Query& q, const std::string& data);
Status remove(const Query& q);

// The process's "user interaction allowed" switch (on at start): while off,
// a data read of an item that needs the person answers
// kInteractionNotAllowed.
void setUserInteractionAllowed(bool allowed);
bool userInteractionAllowed();

// The process's access groups, the default one first.
std::vector<std::string> accessGroups();

// One call as recorded: the operation ("copy", "copyData" when it asked for
// the data, "add", "update", "delete"),
// the service and the account (empty when the query named none).
struct Call {
    std::string operation;
    std::string service;
    std::string account;
    bool operator==(const Call&) const = default;
};
// The latest 256 calls, oldest first.
std::vector<Call> calls();
void forgetCalls();

// While alive, this process's keychain calls reach an empty store in
// memory instead of the Mac's; the Mac's injected status and its access
// groups still hold. One at a time.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// The simulated Mac (simmac, tests).
// The Mac's items, every attribute but the data.
std::vector<Item> listItems();
// Adds an item as another app would (the group as given, whatever this
// process holds); kDuplicateItem when one of that service, account and
// group exists.
Status addAsOtherApp(const Item& item);
// Marks the Mac's items of a service and account as needing the person to
// read their data, or not; false when none.
bool setNeedsInteraction(const std::string& service, const std::string& account, bool needs);
// Removes the Mac's items of a service and account; false when none.
bool removeItems(const std::string& service, const std::string& account);
// A status every keychain call answers from now on, or none.
bool setInjectedStatus(std::optional<Status> status);
std::optional<Status> injectedStatus();
// Whether the Mac lets processes hold the access groups of their signature.
bool setGroupsAllowed(bool allowed);
bool groupsAllowed();
bool reset();
std::string lastProblem();

} // namespace platform::keychain
