#pragma once
// Hooks for automated runs on a test Mac (a virtual machine): forced
// permission readings from a window file in the hidden folder, and scripted
// acts against a fixture app with a receipt. The file-driven side is built
// only into test builds (the CMake option ORV_TEST_HOOKS); elsewhere
// `QVForcedWindowSwitch::reading` returns its input and the act hook never
// starts. The model reading (`hwModel`, `isVM`) lives in every build.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/permissions/SurvivalCore.hpp"

namespace orv::QVForcedWindowSwitch {

// Whether this build carries the file-driven hooks.
bool hooksBuiltIn();
// A file that counts: a regular file (not a link) owned by the real user.
bool trusted(const std::string& path);
// Its bytes, read through a descriptor that is itself such a file (no link
// followed between the check and the read), at most 64 KB.
std::optional<std::string> readTrusted(const std::string& path);
std::string markerPath();
std::string claimPath();
// The bundle a marker or request must lie outside of (a bare executable's
// own folder when it runs outside a bundle).
std::string ownBundlePath();
// Tests: the window cache and the model reading start again.
void resetForTests();

} // namespace orv::QVForcedWindowSwitch

namespace orv::QVActHook {

// A result object: "result", "why", and "by" or "read" where they apply.
using Result = std::map<std::string, std::string>;

// Starts the 2-second poll on a test Mac (not in a command-line question).
void startIfTestMac();
bool isStarted();
// One poll: takes a trusted request, checks the gate, acts, writes the receipt.
void poll();

Result result(const std::string& result, const std::string& why, const std::optional<std::string>& by = {});
// Absent when the action may go ahead.
std::optional<Result> refusal(const std::string& id, bool real, const std::string& api);
Result readFixtureSecret(int fixturePid, const std::string& id);
Result readTitle(int fixturePid, const std::string& marker, const std::string& id);
Result listenForKeys(const std::vector<int64_t>& expect, const std::string& id);
Result finderExtensionRunning(const std::string& id);
QVSurvivalCore::OwnHashes ownExtensionHashes(const std::string& bundlePath);

std::string requestPath();
std::string receiptPath();
// Tests: the poll timer stops.
void stopForTests();

} // namespace orv::QVActHook
