#pragma once
// A defaults suite private to one command-line run or self test: a unique
// name per run, its file removed when the run ends, on every exit path
// (including a termination signal), so two runs in one home never share it.
#include <string>

namespace platform {
class Defaults;
}

namespace orv {

class ScratchSuite {
public:
    // Where the suite's file lives: with the person's preferences, or in
    // ByHost for this machine (read and written through the preferences'
    // current-host calls under name(); defaults() is then null).
    enum class Host { Any, Current };
    // `base` names the purpose ("orvelline.selftest.seats"); the run's own
    // suffix is added.
    explicit ScratchSuite(const std::string& base, Host host = Host::Any);
    ~ScratchSuite();
    ScratchSuite(const ScratchSuite&) = delete;
    ScratchSuite& operator=(const ScratchSuite&) = delete;

    platform::Defaults* defaults() const { return defaults_; } // null when it could not be opened
    const std::string& name() const { return name_; }

    // The termination path: removes the files of every scratch suite still
    // alive (waiting for a write in progress, and keeping later ones out),
    // and every folder handed to removeFolderAtExit, then ends the process
    // with `code`.
    [[noreturn]] static void removeAllAndExit(int code);
    // A scratch folder of the run, removed with its contents when the
    // process ends, normally or by a termination signal.
    static void removeFolderAtExit(const std::string& folder);

private:
    std::string name_;
    std::string path_;
    platform::Defaults* defaults_ = nullptr;
};

} // namespace orv
