#pragma once
// The gate every downloaded update passes before it may be installed: the
// download, its digest, a safe extraction, the signature and the team
// (Gate.cpp). It blocks its caller and never runs on the main thread.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Orvelline/updater/Feed.hpp"

namespace orv::QVUpdate {

// Failures of the updater: domain "QVUpdate", code 1.
struct UpdateError : std::runtime_error {
    using std::runtime_error::runtime_error;
    static constexpr const char* domain = "QVUpdate";
    static constexpr int code = 1;
};
[[noreturn]] void err(const std::string& description);
// The published build itself was refused (its signature, its signer, its
// archive): trying again fetches the same refusal, so nothing changes until
// a new release is published. `plain` says why in a person's words.
struct RefusedUpdate : UpdateError {
    RefusedUpdate(const std::string& description, std::string plainReason)
        : UpdateError(description), plain(std::move(plainReason)) {}
    std::string plain;
};

struct ToolRun {
    bool ok = false;
    std::string out; // standard output and error together
};
// Runs a macOS tool through the tool table, bounded at 300 s.
ToolRun run(const std::string& path, const std::vector<std::string>& args);

enum class SignerCheck { Signed, InvalidSignature, OtherSigner };
// A verified signature, then one whole line "TeamIdentifier=<team>" of
// `codesign -dv`.
SignerCheck signedByMakersTeam(const std::string& bundle, const std::string& team);

// Downloads, proves and stages the entry's bundle; its path, or UpdateError.
// A failed run removes its work folder.
std::string downloadAndVerify(const Appcast& entry);
// The process that holds a work folder from now on (the swap shim takes it over).
void markWorkFolderOwner(const std::string& work, long pid);
// Removes this person's work folders of `appKey` that no live process holds
// (one without an owner once it is a minute old); how many went.
int sweepWorkFolders();
// The same under `base`, the folder that holds them as `workFolderBase`
// names it: read on the caller's thread, since the environment may change
// under a queue's read of it.
int sweepWorkFolders(const std::string& base);
std::string workFolderBase();

namespace testing {
// The work folder the calling thread's last gate run made.
std::string lastWorkFolder();
} // namespace testing

namespace detail {
// While set, archives inside this folder (the gate self test's own) are
// read from disk by the gate.
void setOwnArchiveFolder(std::optional<std::string> folder);
} // namespace detail

} // namespace orv::QVUpdate
