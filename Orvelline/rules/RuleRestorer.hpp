#pragma once
// What the rules must put back. For every target the rules hold: the value
// from before the first rule took it, the value they set and which
// conditions hold it; for every target the person took back by hand: the
// conditions that gave it up. The runner steps it once a tick and keeps it
// in rules-restore.json, so a relaunch carries on where the last run ended.
//
// Targets: "clock", "weather", "battery", "metrics", "bluetooth" (true:
// shown) and "icons" (true: the curtain is collapsed). Owners are the
// engine's reason phrases, compared as strings.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

struct RuleRestorer {
    using Owners = std::set<std::string>;
    // In a yield: every owner. Only files of older builds hold it.
    static constexpr const char* anyCondition = "*";

    std::map<std::string, bool> before;
    std::map<std::string, bool> setTo; // a target is held exactly while it is here
    std::map<std::string, Owners> setBy;
    std::map<std::string, Owners> yielded;
    bool overlay = true; // readouts are held through the overlay, not the settings

    struct Owned {
        std::string target;
        bool value = false;
        std::string owner;
    };
    struct Write {
        std::string target;
        bool value = false;
        bool restoring = false; // false: the rules hold it; true: put it back
        bool operator==(const Write&) const = default;
    };
    struct PutBack {
        std::string target;
        bool value = false;  // write this...
        bool ifStill = false; // ...when the setting still reads this
        bool operator==(const PutBack&) const = default;
    };
    // A target's current value; none when it cannot be known.
    using Read = std::function<std::optional<bool>(const std::string& target)>;

    // One tick: what the holding rules want now, in the engine's order.
    // Answers the takes in rank order, then the put-backs by target name.
    std::vector<Write> step(const std::vector<Owned>& owned, const Read& read);
    // The same, every entry owned by "".
    std::vector<Write> stepDesired(const std::vector<std::pair<std::string, bool>>& desired, const Read& read);
    // At every start: readout holds are dropped (the overlay is empty after
    // a relaunch); a file of an older build answers the writes it still owes.
    std::vector<PutBack> adopt();
    void forgetApplied(const std::set<std::string>& except);

    bool holds(const std::string& target) const { return setTo.count(target) > 0; }
    bool isYielded(const std::string& target) const { return yielded.count(target) > 0; }
    bool isHolding() const { return !setTo.empty() || !yielded.empty(); }

    // rules-restore.json: compact, all five keys.
    std::string encode() const;
    // Tolerant key by key; nothing only when the bytes are not JSON or the
    // top level is not an object.
    static std::optional<RuleRestorer> decode(std::string_view bytes);

    bool operator==(const RuleRestorer&) const = default;
};

} // namespace orv
