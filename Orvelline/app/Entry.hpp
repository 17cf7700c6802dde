#pragma once
// The process entry: fixes the process-wide values, then either runs exactly
// one command-line action and ends, or starts the menu-bar application.
#include <functional>
#include <string>
#include <vector>

namespace orv {

// Whether a run keeps the curtain's collapsed flag in the scratch suite.
bool isCommandLineRun(const std::vector<std::string>& args);
// Whether a run writes its events to a scratch log and leaves a support
// folder not made yet unmade: every command-line run, and the reports and
// probes ("--…-report", "--…-probe").
bool keepsOutOfPersonsLog(const std::vector<std::string>& args);
// The arguments that begin with "--" or are exactly "-h", in order.
std::vector<std::string> unhandledFlags(const std::vector<std::string>& args);

// Fixes the process-wide values (name, version, support folder, the
// program's identity on the platform); tests call it after pointing HOME at
// a scratch folder. A command-line run does not make the support folder.
void fixProcessValues(bool makeSupportFolder = true);

// The menu-bar application's start: named steps run in this order, the
// last one the run loop.
struct StartStep {
    std::string name;
    std::function<void()> run;
};
inline constexpr const char* runLoopStep = "run the main loop";
std::vector<StartStep> menuBarStartSteps();

// The whole start-up; returns the process's exit code.
int runMain(const std::vector<std::string>& args);
// How a command-line run's end leaves the curtain: on its standard store,
// the run's scratch suite and its file removed. Run at exit; a test that
// runs one calls it before its HOME goes.
void endScratchCurtain();

} // namespace orv
