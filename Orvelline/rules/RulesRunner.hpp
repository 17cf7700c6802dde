#pragma once
// The one object that puts the rules into effect in the running app. Every
// 5 s, and at once when the person flips a switch a rule holds, a tick
// re-reads rules.json when it changed, samples the metrics sustained rules
// watch, evaluates the enabled rules, feeds what they want through the
// restorer, holds readouts through the overlay and the managed icons through
// the curtain (hooks), redraws what changed and stores the restorer.
// Rules never write the person's switches, except the put-backs a restorer
// file of a build older than the overlay still owes. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/rules/Rule.hpp"
#include "Orvelline/rules/RuleRestorer.hpp"
#include "Orvelline/rules/SustainedTracker.hpp"
#include "Orvelline/rules/WorldState.hpp"
#include "platform/fs/Fs.hpp"

namespace orv {

class RulesRunner : public std::enable_shared_from_this<RulesRunner> {
public:
    // The rules file's identity, size and times: a fix that keeps its date
    // and size still changes it.
    using FileStamp = platform::fs::FileStamp;
    struct Readout {
        const char* key; // the settings key of its switch
        bool on;         // its value when the key was never written
    };
    struct Shown {
        std::map<std::string, bool> shown;
        std::vector<std::string> held; // modules a rule holds now, in module order
    };

    // "clock" -> ("clockEnabled", on) ... "bluetooth" -> ("bluetoothEnabled", off).
    static const std::map<std::string, Readout>& readouts();
    // clock, weather, battery, metrics, bluetooth: the order of snapshots,
    // redraws and replies.
    static const std::vector<std::string>& readoutModules();
    // Self tests only; none in the running app.
    static inline std::optional<std::string> restorerTestPath;
    // 17 October 2026, 18:25:04 UTC: builds from here hold readouts through the overlay.
    static constexpr double overlayBuildCommit = 1792261504;
    static std::string restorerPath();

    // Loads the rules and the restorer; no timer yet.
    static std::shared_ptr<RulesRunner> make();
    ~RulesRunner();
    RulesRunner(const RulesRunner&) = delete;
    RulesRunner& operator=(const RulesRunner&) = delete;

    // (Re)starts the 5 s timer, hooks the overlay, ticks at once when there is anything to do.
    void start();
    // Stops the timer and unhooks the overlay.
    void stop();
    // Re-reads the rules file now and restarts.
    void reload();
    // One evaluation (the timer's and the overlay hook's).
    void tick();

    bool timerValid() const;
    double timerInterval() const { return timerInterval_; }

    // Hooks the shell sets before start().
    std::function<void(const std::string& module)> refreshModule;
    std::function<void(bool collapsed)> applyIcons;
    std::function<std::optional<bool>(const std::string& module)> readBaseline;
    std::function<void(const std::string& module, bool on)> writeBaseline;
    std::function<std::optional<bool>()> readIcons;
    // Whether the curtain's last change was the person's own act; unset,
    // every change counts as theirs. A change the app made by itself (auto
    // close, the launch stage, a layout restore, a peek ending) never takes
    // the icons back from a rule: the rule puts them back at its next tick.
    std::function<bool()> curtainMovedByPerson;
    // Told after every tick whether a rule holds the curtain open.
    std::function<void(bool heldOpen)> iconsHeldOpen;
    // When set: used instead of the live state, and nothing is counted.
    std::optional<WorldState> worldForTest;

    std::vector<Rule> rules;
    std::vector<std::string> lastWhy; // the explanation lines of the last tick
    RuleRestorer restorer;
    std::vector<RuleRestorer::PutBack> putBack;
    std::optional<RuleRestorer> savedRestorer;
    std::optional<FileStamp> rulesStamp;      // of the file the rules were last read from
    std::optional<FileStamp> unreadableStamp; // of a file that could not be read: not read again until it changes

    // One line per target the rules hold now, its winning action and owner,
    // leaving out what the person took back.
    static std::vector<std::string> explain(const std::vector<RuleRestorer::Owned>& owned,
                                            const std::function<bool(const std::string&)>& yielded);
    // The person switches a readout (the remote verb): drops the rules'
    // hold, stores the switch, re-syncs the item, ticks the runner when a
    // hold was dropped. False for an unknown module, nothing changed.
    static bool personSetReadout(const std::string& module, bool on);
    static Shown readoutsShown();
    // A rule's hold on one readout: the value it holds and, while the
    // runner runs, the sentence of the rule that took it ("When on battery,
    // hide weather"; empty when it cannot be told). None while no rule holds it.
    struct Hold {
        bool shown = false;
        std::string rule;
    };
    static std::optional<Hold> holdOf(const std::string& module);
    // Why a rule about a network cannot hold now (the network's name cannot
    // be read without the Location grant); none when no enabled rule of the
    // running runner names a network, or the grant is held.
    static std::optional<std::string> networkRulesNote();
    // A readout's stored switch (the display setup's own when it keeps one),
    // its default when nothing usable is stored; none for an unknown module.
    static std::optional<bool> storedReadout(const std::string& module);
    // Into the display setup's own switches when it keeps them, else the global one.
    static void storeReadout(const std::string& module, bool on);

    // A missing, unreadable or undecodable file gives a new restorer;
    // `damaged` says the file exists but could not be used.
    static RuleRestorer loadRestorer(bool* damaged = nullptr);
    static bool saveRestorer(const RuleRestorer& restorer);
    // The restorer file was last written before the overlay build.
    static bool writtenBefore583();
    static FileStamp rulesFileStamp();

private:
    RulesRunner() = default;
    std::optional<bool> effective(const std::string& target) const;
    void refreshRulesFromFile();
    // Reads the rules file as it stands at `stamp`; an unreadable one is
    // logged once, with the reason, and the rules in force stay.
    bool readRules(const FileStamp& stamp);
    void storeRestorer();

    static inline const RulesRunner* hooked_ = nullptr; // whose tick the overlay's hook runs
    uint64_t timer_ = 0;
    double timerInterval_ = 0;
    SustainedTracker tracker_;
    bool restorerDamaged_ = false; // the file on disk is kept aside before it is replaced
};

} // namespace orv
