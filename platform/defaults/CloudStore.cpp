#include "platform/defaults/CloudStore.hpp"

#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"

namespace platform {
namespace {
std::shared_ptr<defaults::DomainFile> cloudFile() {
    return defaults::DomainFile::at(CloudStore::filePath(), defaults::DomainFile::Format::Json);
}
} // namespace

CloudStore& CloudStore::shared() {
    static auto* store = new CloudStore;
    return *store;
}

std::string CloudStore::filePath() { return fs::join(fs::simmacRoot(), "cloud-kv.json"); }

std::optional<Value> CloudStore::get(const std::string& key) { return cloudFile()->value(key); }

std::optional<std::string> CloudStore::getString(const std::string& key) {
    auto v = get(key);
    return v ? v->asString() : std::nullopt;
}

bool CloudStore::set(const std::string& key, const Value& value) {
    if (value.isNull()) return remove(key);
    return cloudFile()->write({{key, value}});
}

bool CloudStore::remove(const std::string& key) { return cloudFile()->write({{key, std::nullopt}}); }

std::string CloudStore::lastError() { return cloudFile()->lastError(); }

} // namespace platform
