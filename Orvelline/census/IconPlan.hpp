#pragma once
// The saved plan: which other applications' items stay on the main stage,
// which hide behind the divider and which stay always hidden. One small
// JSON file in the support folder, "icon-plan.json", read by every planner
// and written only through save().
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct IconPlan {
    std::vector<std::string> show;
    std::vector<std::string> hide;
    std::vector<std::string> alwaysHide;
    std::string source;     // "the incumbent" for an imported plan
    std::string importedAt; // "yyyy-MM-dd HH:mm" of the import

    static constexpr const char* catchAllId = "special.AllOtherItems";

    // Lists only: source and importedAt do not count.
    bool isEmpty() const { return show.empty() && hide.empty() && alwaysHide.empty(); }

    // Self tests point this at a scratch file so the live plan is never touched.
    static std::optional<std::string> pathOverride;
    static std::string path();

    // Never fails: a missing or unreadable file gives the empty plan. A file
    // that does not decode is moved aside and reported (event "plan.damaged"),
    // so the person's plan is never quietly lost to the next save; `problem`
    // receives the sentence.
    static IconPlan load(std::string* problem = nullptr);
    // The same reading, with nothing where `load` gives the empty plan (no
    // file, or a damaged one, which is moved aside).
    static std::optional<IconPlan> stored(std::string* problem = nullptr);
    // The same reading for command-line reports: a damaged file is described
    // in `problem` and left where it is.
    static IconPlan peek(std::string* problem);

    // Encodes and writes the plan atomically; true when the file was written.
    bool save(bool publish) const;
    // The same for an edit of the plan just read with `stored`, with nothing
    // written since: that reading stands for the plan the write replaces, so
    // the file is not read a second time.
    bool save(bool publish, const std::optional<IconPlan>& previous) const;

    // Filled by the components that hear of plan edits. `onPublish` gets the
    // plan that was on disk and the new one, after a publishing write (layout
    // sync and the other display setups); `onWritten` runs after every
    // successful write (the concealment refresh and the settings backup).
    static std::function<void(const IconPlan& previous, const IconPlan& plan)> onPublish;
    static std::function<void()> onWritten;

    // The file's text (compact JSON, members in field order) and its strict
    // decoding: all five members with their types, extra members ignored.
    std::optional<std::string> encode() const;
    static std::optional<IconPlan> decode(const std::string& text, std::string* why = nullptr);

    friend bool operator==(const IconPlan&, const IconPlan&) = default;
};

} // namespace orv
