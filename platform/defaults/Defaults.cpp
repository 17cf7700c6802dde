#include "platform/defaults/Defaults.hpp"

#include <atomic>

#include "platform/defaults/DomainFile.hpp"
#include "platform/host/Host.hpp"

namespace platform {
namespace {

using defaults::DomainFile;

struct Registry {
    std::mutex mu;
    std::optional<std::string> appDomain; // decided at first use
    Defaults* standard = nullptr;
    std::map<std::string, std::unique_ptr<Defaults>> suites;
    ValueDict arguments;
    std::map<Defaults::Token, Defaults::ChangeObserver> changeObservers;
};

// Never destroyed: stores are handed out by reference for the whole process,
// and other threads may still use them while the process exits.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

std::atomic<Defaults::Token> nextToken{1};

std::string appDomainLocked(Registry& r) {
    if (!r.appDomain) {
        r.appDomain = host::bundleIdentifier();
    }
    return *r.appDomain;
}

ValueDict systemValues(const ValueDict& d) {
    ValueDict out;
    for (const auto& [key, v] : d) out.emplace(key, v.asSystemValue());
    return out;
}

} // namespace

Defaults::Defaults(std::string domain, bool standard) : domain_(std::move(domain)), standard_(standard) {}

Defaults& Defaults::standard() {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.mu);
    if (!r.standard) r.standard = new Defaults(appDomainLocked(r), true);
    return *r.standard;
}

Defaults* Defaults::suite(const std::string& name) {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.mu);
    if (name.empty() || name == appDomainLocked(r) || defaults::isGlobalDomain(name) ||
        defaults::domainPath(name).empty())
        return nullptr;
    auto& slot = r.suites[name];
    if (!slot) slot.reset(new Defaults(name, false));
    return slot.get();
}

std::string Defaults::appDomain() {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.mu);
    return appDomainLocked(r);
}

void Defaults::setAppDomain(const std::string& domain) {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.mu);
    r.appDomain = domain;
    if (r.standard) r.standard->setDomain(domain);
}

void Defaults::setDomain(const std::string& domain) {
    std::lock_guard<std::mutex> guard(mu_);
    domain_ = domain;
}

ValueDict Defaults::argumentDomain() {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.mu);
    return r.arguments;
}

ValueDict Defaults::setArgumentDomain(const ValueDict& values) {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.mu);
    ValueDict previous = std::move(r.arguments);
    r.arguments = systemValues(values);
    return previous;
}

std::string Defaults::domain() const {
    std::lock_guard<std::mutex> guard(mu_);
    return domain_;
}

// The path is worked out on every use: a container folder may appear later.
std::shared_ptr<DomainFile> Defaults::file() const {
    return DomainFile::at(defaults::domainPath(domain()));
}

std::string Defaults::filePath() const { return file()->path(); }

std::optional<Value> Defaults::lookup(const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(mu_);
        if (readBackFaults_.count(key)) return std::nullopt;
    }
    {
        auto& r = registry();
        std::lock_guard<std::mutex> guard(r.mu);
        if (auto it = r.arguments.find(key); it != r.arguments.end()) return it->second;
    }
    if (auto v = file()->value(key)) return v;
    std::lock_guard<std::mutex> guard(mu_);
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

std::optional<Value> Defaults::get(const std::string& key) { return lookup(key); }

std::optional<bool> Defaults::getBool(const std::string& key) {
    auto v = lookup(key);
    return v ? v->asBool() : std::nullopt;
}

double Defaults::getDouble(const std::string& key) {
    auto v = lookup(key);
    return v ? v->doubleOrZero() : 0.0;
}

bool Defaults::isNumber(const std::string& key) {
    auto v = lookup(key);
    return v && v->isNumber();
}

std::optional<int64_t> Defaults::getInteger(const std::string& key) {
    auto v = lookup(key);
    return v ? v->asInteger() : std::nullopt;
}

std::optional<std::string> Defaults::getString(const std::string& key) {
    auto v = lookup(key);
    return v ? v->asString() : std::nullopt;
}

std::optional<std::vector<std::string>> Defaults::getStringArray(const std::string& key) {
    auto v = lookup(key);
    return v ? v->asStringArray() : std::nullopt;
}

std::vector<double> Defaults::getNumberArray(const std::string& key) {
    auto v = lookup(key);
    return v ? v->asNumberArray() : std::vector<double>{};
}

std::optional<std::string> Defaults::getData(const std::string& key) {
    auto v = lookup(key);
    return v ? v->asData() : std::nullopt;
}

std::optional<double> Defaults::getDate(const std::string& key) {
    auto v = lookup(key);
    return v ? v->asDate() : std::nullopt;
}

std::optional<ValueArray> Defaults::getArray(const std::string& key) {
    auto v = lookup(key);
    if (!v || !v->asArray()) return std::nullopt;
    return *v->asArray();
}

std::optional<ValueDict> Defaults::getDictionary(const std::string& key) {
    auto v = lookup(key);
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

bool Defaults::writeAndNotify(const std::map<std::string, std::optional<Value>>& changes, bool soon) {
    bool ok = true;
    std::vector<std::string> keys;
    {
        std::lock_guard<std::mutex> guard(mu_);
        DomainFile::Changes kept;
        for (const auto& [key, v] : changes) {
            keys.push_back(key);
            if (!readBackFaults_.count(key)) kept.emplace(key, v);
        }
        auto f = kept.empty() ? nullptr : DomainFile::at(defaults::domainPath(domain_));
        if (f && soon) ok = f->writeSoon(kept);
        else if (f) ok = f->writeKeys(kept);
    }
    // Observers run after the lock is released: they may read or write again.
    if (ok) {
        postChanged(this);
        notifyKeys(keys);
    }
    return ok;
}

bool Defaults::set(const std::string& key, const Value& value) {
    if (value.isNull()) return remove(key);
    return writeAndNotify({{key, value}});
}

bool Defaults::remove(const std::string& key) { return writeAndNotify({{key, std::nullopt}}); }

bool Defaults::setSoon(const std::string& key, const Value& value) {
    if (value.isNull()) return removeSoon(key);
    return writeAndNotify({{key, value}}, true);
}

bool Defaults::removeSoon(const std::string& key) { return writeAndNotify({{key, std::nullopt}}, true); }

void Defaults::flushSoonWrites() { DomainFile::flushAll(); }

bool Defaults::setMany(const std::map<std::string, std::optional<Value>>& changes) {
    if (changes.empty()) return true;
    return writeAndNotify(changes);
}

std::optional<ValueDict> Defaults::persistentDomain(const std::string& name) {
    const std::string path = defaults::domainPath(name);
    if (path.empty()) return std::nullopt;
    return DomainFile::at(path)->readIfExists();
}

bool Defaults::setPersistentDomain(const ValueDict& values, const std::string& name) {
    const std::string path = defaults::domainPath(name);
    if (path.empty()) return false;
    auto f = DomainFile::at(path);
    std::vector<std::string> keys;
    for (const auto& [key, v] : f->read()) keys.push_back(key);
    for (const auto& [key, v] : values) keys.push_back(key);
    if (!f->replace(values)) return false;
    postChanged(this);
    if (name == domain()) notifyKeys(keys);
    return true;
}

bool Defaults::removePersistentDomain(const std::string& name) {
    const std::string path = defaults::domainPath(name);
    if (path.empty()) return false;
    auto f = DomainFile::at(path);
    std::vector<std::string> keys;
    for (const auto& [key, v] : f->read()) keys.push_back(key);
    if (!f->replace(std::nullopt)) return false;
    postChanged(this);
    if (name == domain()) notifyKeys(keys);
    return true;
}

bool Defaults::synchronize() {
    file()->refresh();
    return true;
}

ValueDict Defaults::dictionaryRepresentation() {
    ValueDict merged;
    std::set<std::string> faults;
    {
        std::lock_guard<std::mutex> guard(mu_);
        merged = registered_;
        faults = readBackFaults_;
    }
    for (auto& [key, v] : file()->read()) merged.insert_or_assign(key, std::move(v));
    for (auto& [key, v] : argumentDomain()) merged.insert_or_assign(key, std::move(v));
    for (const auto& key : faults) merged.erase(key);
    return merged;
}

std::vector<std::string> Defaults::keys() {
    std::vector<std::string> out;
    for (const auto& [key, v] : dictionaryRepresentation()) out.push_back(key);
    return out;
}

void Defaults::registerDefaults(const ValueDict& values) {
    std::vector<std::pair<std::string, std::optional<Value>>> before;
    for (const auto& [key, v] : values) before.emplace_back(key, lookup(key));
    {
        std::lock_guard<std::mutex> guard(mu_);
        for (const auto& [key, v] : values) registered_.insert_or_assign(key, v.asSystemValue());
    }
    std::vector<std::string> changed;
    for (const auto& [key, old] : before)
        if (!same(old, lookup(key))) changed.push_back(key);
    notifyKeys(changed);
}

void Defaults::registerReplace(const std::string& key, const std::optional<Value>& value) {
    auto before = lookup(key);
    {
        std::lock_guard<std::mutex> guard(mu_);
        if (value && !value->isNull()) registered_.insert_or_assign(key, value->asSystemValue());
        else registered_.erase(key);
    }
    if (!same(before, lookup(key))) notifyKeys({key});
}

ValueDict Defaults::registeredDefaults() const {
    std::lock_guard<std::mutex> guard(mu_);
    return registered_;
}

void Defaults::forgetRegisteredForTests() {
    std::lock_guard<std::mutex> guard(mu_);
    registered_.clear();
}

void Defaults::setReadBackFault(const std::string& key, bool on) {
    std::lock_guard<std::mutex> guard(mu_);
    if (on) readBackFaults_.insert(key);
    else readBackFaults_.erase(key);
}

std::string Defaults::lastError() const { return file()->lastError(); }

bool Defaults::domainFull() const { return file()->lastRefusalFull(); }

Defaults::Token Defaults::addChangeObserver(ChangeObserver observer) {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.mu);
    const Token t = nextToken++;
    r.changeObservers.emplace(t, std::move(observer));
    return t;
}

void Defaults::removeChangeObserver(Token token) {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.mu);
    r.changeObservers.erase(token);
}

void Defaults::postChanged(Defaults* store) {
    std::vector<ChangeObserver> observers;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> guard(r.mu);
        for (const auto& [t, o] : r.changeObservers) observers.push_back(o);
    }
    for (const auto& o : observers) o(store);
}

Defaults::Token Defaults::observeKey(const std::string& key, KeyObserver observer) {
    std::lock_guard<std::mutex> guard(mu_);
    const Token t = nextToken++;
    keyObservers_.emplace(t, std::make_pair(key, std::move(observer)));
    return t;
}

void Defaults::removeKeyObserver(Token token) {
    std::lock_guard<std::mutex> guard(mu_);
    keyObservers_.erase(token);
}

void Defaults::notifyKeys(const std::vector<std::string>& keys) {
    std::set<std::string> wanted(keys.begin(), keys.end());
    std::vector<std::pair<std::string, KeyObserver>> due;
    {
        std::lock_guard<std::mutex> guard(mu_);
        for (const auto& [t, entry] : keyObservers_)
            if (wanted.count(entry.first)) due.push_back(entry);
    }
    for (const auto& [key, observer] : due) observer(lookup(key));
}

} // namespace platform
