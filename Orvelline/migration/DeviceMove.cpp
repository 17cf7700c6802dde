#include "Orvelline/migration/DeviceMove.hpp"

#include <cctype>
#include <ctime>

#include <nlohmann/json.hpp>

#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/permissions/WizardFiles.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/signing/Digest.hpp"

namespace orv::QVDeviceMove {

namespace {

constexpr const char* deviceRecordName = "device.json";
// A device record is a few labels; anything larger is not one.
constexpr size_t deviceRecordMaxBytes = size_t(64) << 10;

std::optional<double> parseDeviceDate(const std::string& text) {
    // YYYY-MM-DDTHH:MM:SSZ, as the record writes it.
    static const char* shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != 20) return std::nullopt;
    for (size_t i = 0; i < 20; ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return std::nullopt;
    const auto n = [&](size_t at, size_t len) { return std::stoi(text.substr(at, len)); };
    std::tm tm{};
    tm.tm_year = n(0, 4) - 1900;
    tm.tm_mon = n(5, 2) - 1;
    tm.tm_mday = n(8, 2);
    tm.tm_hour = n(11, 2);
    tm.tm_min = n(14, 2);
    tm.tm_sec = n(17, 2);
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    return double(timegm(&tm));
}

std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::optional<std::string> rawDeviceID() {
    std::string id = platform::defaults::platformUUID();
    if (id.empty()) return std::nullopt;
    return id;
}

std::string fingerprint(const std::string& rawID, const std::string& slug) {
    const std::string text = std::string(fingerprintTag) + "|" + slug + "|" + rawID;
    // 12 bytes of the digest: enough to tell Macs apart, short enough to read.
    return platform::digest::hex(platform::digest::sha256(text).substr(0, 12));
}

std::optional<std::string_view> codingKey(std::string_view text) {
    for (std::string_view key : {"fingerprint", "deviceName", "lastSeen", "lastConnected"})
        if (text == key) return key;
    return std::nullopt;
}

std::string encode(const Record& record) {
    nlohmann::json j = nlohmann::json::object(); // keys come out sorted
    j["fingerprint"] = record.fingerprint;
    if (record.deviceName) j["deviceName"] = *record.deviceName;
    j["lastSeen"] = QVWizardFiles::isoUTC(record.lastSeen);
    j["lastConnected"] = nlohmann::json::object();
    for (const auto& [id, label] : record.lastConnected) j["lastConnected"][id] = label;
    return j.dump(2) + "\n";
}

std::optional<Record> decode(std::string_view bytes) {
    const auto j = platform::jsonio::parseBounded(bytes);
    if (!j.is_object()) return std::nullopt;
    for (const auto& [key, value] : j.items())
        if (!codingKey(key)) return std::nullopt;
    Record r;
    const auto fp = j.find("fingerprint");
    const auto seen = j.find("lastSeen");
    const auto labels = j.find("lastConnected");
    if (fp == j.end() || !fp->is_string() || seen == j.end() || !seen->is_string() || labels == j.end() ||
        !labels->is_object())
        return std::nullopt;
    r.fingerprint = fp->get<std::string>();
    const auto when = parseDeviceDate(seen->get<std::string>());
    if (!when) return std::nullopt;
    r.lastSeen = *when;
    if (const auto name = j.find("deviceName"); name != j.end() && !name->is_null()) {
        if (!name->is_string()) return std::nullopt;
        r.deviceName = name->get<std::string>();
    }
    for (const auto& [id, label] : labels->items()) {
        if (!label.is_string()) return std::nullopt;
        r.lastConnected[id] = label.get<std::string>();
    }
    return r;
}

std::string recordURL(const std::string& slug) {
    const std::string support = platform::fs::join(platform::fs::home(), "Library/Application Support");
    const std::string wanted = lowered(slug);
    // None there yet: this app's own folder keeps the name the app gives it,
    // so a disk that minds case never holds two.
    std::string folder = wanted == lowered(LegacyIdentity::currentSupportName) ? LegacyIdentity::currentSupportName : slug;
    if (!platform::fs::isDirectory(platform::fs::join(support, folder)))
        for (const auto& name : platform::fs::listNames(support))
            if (lowered(name) == wanted && platform::fs::isDirectory(platform::fs::join(support, name))) {
                folder = name;
                break;
            }
    return platform::fs::join(platform::fs::join(support, folder), deviceRecordName);
}

std::optional<Record> load(const std::string& slug) {
    // A damaged record is left where it is and reads as none; one written
    // behind reads back before it lands.
    StoredFile::Options options;
    options.maxBytes = deviceRecordMaxBytes;
    options.setAsideDamaged = false;
    std::optional<Record> out;
    (void)StoredFile::load(
        recordURL(slug),
        [&out](const std::string& bytes, std::string&) {
            out = decode(bytes);
            return out.has_value();
        },
        options);
    return out;
}

bool save(const Record& record, const std::string& slug) {
    const std::string path = recordURL(slug);
    const std::string folder = platform::fs::dirName(path);
    if (!platform::fs::isDirectory(folder) && !platform::fs::makeDirs(folder, 0700)) return false;
    // Recorded on the main thread (a permission check, the wizard closing): written behind.
    return StoredFile::saveSoon(path, encode(record), deviceRecordMaxBytes);
}

} // namespace orv::QVDeviceMove
