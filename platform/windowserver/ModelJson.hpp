#pragma once
// Reading and writing the window-server state and the fixture files.
// Internal to the simulated Mac (the tool and tests use it too).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windowserver/Model.hpp"
#include "platform/simstate/EmbeddedDefaults.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::ws {

// The model's files are simulated-Mac state files.
using simstate::Parsed;
using simstate::StateFile;
using simstate::embeddedFixture;
using simstate::reportStateProblem;

Parsed<State> parseState(const std::string& text);
std::string serializeState(const State& state);
// The state's text once its own reader accepts it, or why not.
Result<std::string> encodeState(const State& state);

// encodeState for one writer that writes often: the text of the large parts
// (apps, items, windows, ...) is kept from the last call and a part equal to
// the one encoded then is neither encoded nor checked again, so a change of
// the pointer and the event times costs only the small rest. The same text
// and the same refusals as encodeState. One caller at a time.
class StateEncoder {
public:
    StateEncoder();
    ~StateEncoder();
    StateEncoder(const StateEncoder&) = delete;
    StateEncoder& operator=(const StateEncoder&) = delete;
    Result<std::string> operator()(const State& state);

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

// The fixture's list of installed applications ({"apps": [...]}).
Parsed<std::vector<AppSpec>> parseApps(const std::string& text);

// The fixture's machine description: displays, pointer, counters, knobs and
// the apps running at boot (by app key, in launch order).
struct MachineFixture {
    std::string osVersion = "26.1";
    std::string appearance = "light";
    double bootBeforeCreation = 3660;
    double loginBeforeCreation = 3600;
    std::vector<Display> displays;
    Point pointer{756, 491};
    uint64_t counters[3] = {1848, 52, 0};
    std::vector<std::string> running;
    std::string frontmost;
    Knobs knobs;
};
Parsed<MachineFixture> parseMachine(const std::string& text);

Parsed<Display> parseDisplay(const std::string& text);

// Knobs are set by name from text values ("true", "2.5", "a,b"); the error
// says what was wrong. Names are the ones in the state file.
std::string setKnob(Knobs& knobs, const std::string& name, const std::string& value);
std::string knobsText(const Knobs& knobs); // JSON, for `simmac knobs`

// One entry of the axFrames knob: "steady", "fail" or a shift in points.
bool isFrameScript(const std::string& entry);

} // namespace platform::ws
