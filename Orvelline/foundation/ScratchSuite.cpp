#include "Orvelline/foundation/ScratchSuite.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <unistd.h>
#include <vector>

#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"

namespace orv {
namespace {

std::mutex registryMutex;
// The files of the suites alive, by path.
std::vector<std::string>& live() {
    static auto* paths = new std::vector<std::string>();
    return *paths;
}

// The scratch folders to remove as the process ends.
std::vector<std::string>& folders() {
    static auto* paths = new std::vector<std::string>();
    return *paths;
}

void removeFolders() {
    for (const auto& folder : folders()) platform::fs::removeTree(folder);
    folders().clear();
}

std::string runSuffix() {
    std::random_device rd;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%d-%08x", int(::getpid()), unsigned(rd()));
    return buf;
}

// The suite's file, its lock and any temporary file of a write cut short.
void removeFiles(const std::string& path) {
    namespace fs = platform::fs;
    if (path.empty()) return;
    const std::string temp = fs::baseName(path) + ".sb-";
    for (const auto& n : fs::listNames(fs::dirName(path)))
        if (n.rfind(temp, 0) == 0) fs::removeFile(fs::join(fs::dirName(path), n));
    fs::removeFile(path);
    fs::removeFile(path + ".lock");
}

} // namespace

ScratchSuite::ScratchSuite(const std::string& base, Host host)
    : name_(base + "." + runSuffix()),
      path_(platform::defaults::domainPath(name_, host == Host::Current ? platform::defaults::Host::Current
                                                                          : platform::defaults::Host::Any)) {
    {
        std::lock_guard lock(registryMutex);
        live().push_back(path_);
    }
    if (host == Host::Any) defaults_ = platform::Defaults::suite(name_);
}

ScratchSuite::~ScratchSuite() {
    if (defaults_) defaults_->removePersistentDomain(name_);
    // What waits behind lands before the file goes, never after it.
    else if (!path_.empty()) (void)platform::defaults::DomainFile::at(path_)->flush();
    removeFiles(path_);
    std::lock_guard lock(registryMutex);
    auto& paths = live();
    paths.erase(std::remove(paths.begin(), paths.end(), path_), paths.end());
}

void ScratchSuite::removeAllAndExit(int code) {
    // The live domains' changes left to the writer land before the end;
    // the scratch ones are removed just after.
    platform::Defaults::flushSoonWrites();
    registryMutex.lock(); // held: no suite comes or goes any more
    std::vector<platform::fs::FileLock*> held;
    for (const auto& path : live()) {
        if (path.empty()) continue;
        // Other threads of this run may still be reading or writing the
        // suite: once their turn is over none starts again, or a write
        // just after the removal would make the file or its lock anew.
        platform::defaults::DomainFile::at(path)->holdUntilExit();
        // Writers hold this lock across write and rename; it stays held to the end.
        held.push_back(new platform::fs::FileLock(path));
        removeFiles(path);
    }
    removeFolders();
    std::_Exit(code);
}

void ScratchSuite::removeFolderAtExit(const std::string& folder) {
    std::lock_guard lock(registryMutex);
    static const bool atExit = [] {
        std::atexit([] {
            std::lock_guard lock(registryMutex);
            removeFolders();
        });
        return true;
    }();
    (void)atExit;
    folders().push_back(folder);
}

} // namespace orv
