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
std::vector<std::string>& live() {
    static auto* names = new std::vector<std::string>();
    return *names;
}

std::string runSuffix() {
    std::random_device rd;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%d-%08x", int(::getpid()), unsigned(rd()));
    return buf;
}

// The suite's file, its lock and any temporary file of a write cut short.
void removeFiles(const std::string& name) {
    namespace fs = platform::fs;
    const std::string path = platform::defaults::domainPath(name);
    if (path.empty()) return;
    const std::string temp = fs::baseName(path) + ".sb-";
    for (const auto& n : fs::listNames(fs::dirName(path)))
        if (n.rfind(temp, 0) == 0) fs::removeFile(fs::join(fs::dirName(path), n));
    fs::removeFile(path);
    fs::removeFile(path + ".lock");
}

} // namespace

ScratchSuite::ScratchSuite(const std::string& base) : name_(base + "." + runSuffix()) {
    {
        std::lock_guard lock(registryMutex);
        live().push_back(name_);
    }
    defaults_ = platform::Defaults::suite(name_);
}

ScratchSuite::~ScratchSuite() {
    if (defaults_) defaults_->removePersistentDomain(name_);
    removeFiles(name_);
    std::lock_guard lock(registryMutex);
    auto& names = live();
    names.erase(std::remove(names.begin(), names.end(), name_), names.end());
}

void ScratchSuite::removeAllAndExit(int code) {
    registryMutex.lock(); // held: no suite comes or goes any more
    std::vector<platform::fs::FileLock*> held;
    for (const auto& name : live()) {
        const std::string path = platform::defaults::domainPath(name);
        if (path.empty()) continue;
        // Writers hold this lock across write and rename; it stays held to the end.
        held.push_back(new platform::fs::FileLock(path));
        removeFiles(name);
    }
    std::_Exit(code);
}

} // namespace orv
