#include "platform/windowserver/OwnerPrefs.hpp"

#include <cmath>
#include <variant>

#include "platform/defaults/DomainFile.hpp"

namespace platform::ws::prefs {
namespace {

using defaults::DomainFile;
using defaults::Host;

std::shared_ptr<DomainFile> domain(const std::string& name, Host host = Host::Any) {
    const std::string path = defaults::domainPath(name, host);
    if (path.empty()) return nullptr;
    return DomainFile::at(path);
}

std::optional<Value> read(const std::string& name, const std::string& key, Host host = Host::Any) {
    auto d = domain(name, host);
    return d ? d->value(key) : std::nullopt;
}

// Checked at once; a large domain is encoded and written behind, so a seat
// change never waits on it. A small one is in the file at once: other
// processes, and readers of the files themselves, see the seat.
void write(const std::string& name, const std::string& key, std::optional<Value> v, Host host = Host::Any) {
    if (auto d = domain(name, host)) (void)d->writeKeys({{key, std::move(v)}}, DomainFile::Behind::WhenLarge);
}

// Range check for values another Mac or a person may have edited.
std::optional<double> usableSpacing(const std::optional<Value>& v) {
    if (!v) return std::nullopt;
    auto i = v->asInteger();
    if (!i || *i < 0 || *i > 100) return std::nullopt;
    return double(*i);
}

bool moduleDefault(const std::string& module) { return module == "WiFi" || module == "Battery"; }

} // namespace

std::optional<double> storedPosition(const std::string& bundleId, const std::string& autosave) {
    auto v = read(bundleId, kPositionPrefix + autosave);
    if (!v) return std::nullopt;
    auto d = v->asDouble();
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

void writePosition(const std::string& bundleId, const std::string& autosave, double value) {
    auto d = domain(bundleId);
    if (!d) return;
    const std::string key = kPositionPrefix + autosave;
    // The same real already stored: replacing the file would give every
    // reader the same bytes.
    if (auto stored = d->value(key)) {
        const auto* n = std::get_if<NumberObject>(&stored->storage());
        if (n && n->isReal && n->real == value && std::signbit(n->real) == std::signbit(value)) return;
    }
    // The seat is in the window server's state too, which is not flushed
    // either: a drag waits on no disk flush.
    (void)d->writeKeys({{key, Value(value)}}, DomainFile::Behind::WhenLarge, fs::Durability::ReplacedOnly);
}

void removePosition(const std::string& bundleId, const std::string& autosave) {
    write(bundleId, kPositionPrefix + autosave, std::nullopt);
}

std::optional<bool> storedVisible(const std::string& bundleId, const std::string& autosave) {
    auto v = read(bundleId, kVisiblePrefix + autosave);
    return v ? v->asBool() : std::nullopt;
}

void writeVisible(const std::string& bundleId, const std::string& autosave, bool visible) {
    write(bundleId, kVisiblePrefix + autosave, Value(visible));
}

std::pair<double, double> spacing() {
    auto s = usableSpacing(read(defaults::kGlobalDomain, "NSStatusItemSpacing", Host::Current));
    auto p = usableSpacing(read(defaults::kGlobalDomain, "NSStatusItemSelectionPadding", Host::Current));
    return {s.value_or(12), p.value_or(6)};
}

bool controlCenterShows(const std::string& module) {
    auto v = read("com.apple.controlcenter", module, Host::Current);
    auto bits = v ? v->asInteger() : std::nullopt;
    if (!bits) return moduleDefault(module);
    return (*bits & 2) != 0;
}

void hideControlCenterModule(const std::string& module) {
    auto v = read("com.apple.controlcenter", module, Host::Current);
    auto bits = v ? v->asInteger() : std::nullopt;
    int64_t b = bits.value_or(moduleDefault(module) ? 2 : 8);
    b = (b & ~int64_t(2)) | 8;
    write("com.apple.controlcenter", module, Value::numberInt(b), Host::Current);
}

void putControlCenterModule(const std::string& module, bool shown) {
    if (controlCenterShows(module) == shown) return;
    if (!shown) return hideControlCenterModule(module);
    auto v = read("com.apple.controlcenter", module, Host::Current);
    auto bits = v ? v->asInteger() : std::nullopt;
    write("com.apple.controlcenter", module, Value::numberInt((bits.value_or(0) & ~int64_t(8)) | 2), Host::Current);
}

void seedNumber(const std::string& name, const std::string& key, double value, bool currentHost, bool overwrite) {
    Host host = currentHost ? Host::Current : Host::Any;
    if (!overwrite && read(name, key, host)) return;
    Value v = std::floor(value) == value ? Value(int64_t(value)) : Value(value);
    write(name, key, v, host);
}

} // namespace platform::ws::prefs
