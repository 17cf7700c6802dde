#pragma once
// The cloud key-value store. Nothing syncs between machines: the values live
// in one JSON file of the simulated Mac, "cloud-kv.json", with the same
// locking and damage rules as preferences files.
#include <optional>
#include <string>

#include "platform/defaults/Value.hpp"

namespace platform {

class CloudStore {
public:
    static CloudStore& shared();
    static std::string filePath(); // under the simulated Mac's folder

    std::optional<Value> get(const std::string& key);
    std::optional<std::string> getString(const std::string& key);
    // A null value removes. False (and lastError()) when the file could not be written.
    bool set(const std::string& key, const Value& value);
    bool remove(const std::string& key);
    bool synchronize() { return true; } // nothing to sync with
    std::string lastError();
};

} // namespace platform
