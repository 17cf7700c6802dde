#include "platform/defaults/Preferences.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/defaults/Defaults.hpp"

namespace platform::Preferences {
namespace {

std::mutex errorMu;
std::string lastErrorText;

void noteError(std::string e) {
    std::lock_guard<std::mutex> guard(errorMu);
    lastErrorText = std::move(e);
}

std::mutex neverMu;
std::vector<std::string> neverWritten;
std::vector<std::string> onlyRead;

bool listed(const std::vector<std::string>& list, const std::string& appId) {
    return std::find(list.begin(), list.end(), appId) != list.end();
}

std::shared_ptr<defaults::DomainFile> fileOf(const std::string& appId, Host host) {
    const std::string path = defaults::domainPath(appId, host);
    if (path.empty()) return nullptr;
    auto file = defaults::DomainFile::at(path);
    bool readOnly = false;
    {
        std::lock_guard<std::mutex> guard(neverMu);
        readOnly = listed(onlyRead, appId);
    }
    if (readOnly) file->setReadOnly();
    return file;
}

} // namespace

std::optional<Value> copyValue(const std::string& key, const std::string& appId, Host host) {
    auto f = fileOf(appId, host);
    return f ? f->value(key) : std::nullopt;
}

namespace {
bool store(const std::string& key, const std::optional<Value>& value, const std::string& appId, Host host,
           bool behind) {
    if (isNeverWritten(appId)) {
        noteError("refused to write " + key + " into " + appId + ": the app's own domain is not written here");
        return false;
    }
    auto f = fileOf(appId, host);
    if (!f) {
        noteError("'" + appId + "' cannot name a preferences domain");
        return false;
    }
    if (!(behind ? f->writeKeys({{key, value}}) : f->write({{key, value}}))) {
        noteError(f->lastError());
        return false;
    }
    Defaults::postChanged(nullptr);
    return true;
}
} // namespace

bool setValue(const std::string& key, const std::optional<Value>& value, const std::string& appId, Host host) {
    return store(key, value, appId, host, false);
}

bool setValueSoon(const std::string& key, const std::optional<Value>& value, const std::string& appId, Host host) {
    return store(key, value, appId, host, true);
}

std::optional<std::vector<std::string>> keyList(const std::string& appId, Host host) {
    auto f = fileOf(appId, host);
    if (!f) return std::nullopt;
    auto all = f->readIfExists();
    if (!all) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& [key, v] : *all) keys.push_back(key);
    return keys;
}

bool synchronize(const std::string& appId, Host host) {
    auto f = fileOf(appId, host);
    if (!f) return false;
    f->refresh();
    return true;
}

void setNeverWritten(std::vector<std::string> appIds) {
    std::lock_guard<std::mutex> guard(neverMu);
    neverWritten = std::move(appIds);
}

bool isNeverWritten(const std::string& appId) {
    if (appId == Defaults::appDomain()) return true;
    std::lock_guard<std::mutex> guard(neverMu);
    return listed(neverWritten, appId) || listed(onlyRead, appId);
}

std::vector<std::string> setOnlyRead(std::vector<std::string> appIds) {
    std::lock_guard<std::mutex> guard(neverMu);
    return std::exchange(onlyRead, std::move(appIds));
}

std::string lastError() {
    std::lock_guard<std::mutex> guard(errorMu);
    return lastErrorText;
}

} // namespace platform::Preferences
