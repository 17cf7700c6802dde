#include "Orvelline/glyphs/GlyphArchive.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::GlyphArchive {
namespace {
std::atomic<bool> gWritable{false};
std::mutex gMu;
std::string gFolder; // guarded by gMu; empty: the support folder's
// Per photograph file (full path): the pixels' hash and the file's stamp
// when this process last knew its bytes. Guarded by gMu.
struct Held {
    uint64_t hash = 0;
    platform::fs::FileStamp stamp;
};
std::map<std::string, Held> gHeld;

// FNV-1a over the UTF-8 bytes: the same name in every process and run.
uint64_t stableHash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool keeps(UChar32 c) {
    const uint32_t mask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    return (U_GET_GC_MASK(c) & mask) != 0;
}
} // namespace

std::string dir() {
    std::lock_guard lk(gMu);
    return gFolder.empty() ? SUPPORT_DIR + "/glyphs" : gFolder;
}

std::string indexPath() { return dir() + "/index.json"; }
// A folder pointed at by tests or the self test is theirs to write.
bool writable() {
    std::lock_guard lk(gMu);
    return gWritable || !gFolder.empty();
}
void claimLiveFolder(bool on) { gWritable = on; }

bool folderUsable(std::string* why) {
    std::string folder, parent;
    {
        std::lock_guard lk(gMu);
        folder = gFolder.empty() ? SUPPORT_DIR + "/glyphs" : gFolder;
        parent = gFolder.empty() ? SUPPORT_DIR : platform::fs::dirName(gFolder);
    }
    // The holder first: a refused support folder is never written through.
    std::string reason;
    const bool ok = platform::fs::makePrivateDir(parent, &reason) && platform::fs::makePrivateDir(folder, &reason);
    if (!ok && why) *why = reason;
    return ok;
}

void useFolder(const std::string& folder) {
    std::lock_guard lk(gMu);
    gFolder = folder;
}

std::string fileName(const std::string& identity) {
    // Letters, marks and digits stay; everything else becomes "_".
    std::string mapped;
    for (int32_t i = 0, n = int32_t(identity.size()); i < n;) {
        UChar32 c = 0;
        U8_NEXT(identity.data(), i, n, c);
        if (c >= 0 && keeps(c)) {
            char buf[U8_MAX_LENGTH];
            int32_t len = 0;
            U8_APPEND_UNSAFE(buf, len, c);
            mapped.append(buf, size_t(len));
        } else {
            mapped += '_';
        }
    }
    // Cut on grapheme boundaries: at most 120 characters and 180 bytes.
    std::string kept;
    if (auto bounds = platform::intl::graphemeBoundaries(mapped)) {
        size_t count = 0;
        for (size_t k = 1; k < bounds->size() && count < nameCharacters; ++k, ++count) {
            const size_t start = (*bounds)[k - 1], end = (*bounds)[k];
            if (kept.size() + (end - start) > nameBytes) break;
            kept.append(mapped, start, end - start);
        }
    }
    return kept + "-" + std::to_string(stableHash(identity)) + ".png";
}

bool acceptableName(const std::string& name) {
    if (name.size() < 5 || name.size() > 255) return false;
    if (name.compare(name.size() - 4, 4, ".png") != 0) return false;
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
        name.find('\0') != std::string::npos || name.front() == '.')
        return false;
    // "-", the hash's digits, ".png".
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 5 >= name.size() || name.size() - dash - 5 > 20) return false;
    return std::all_of(name.begin() + long(dash) + 1, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

Index decodeIndex(const std::string& text, int* skipped) {
    Index out;
    int bad = 0;
    auto doc = platform::jsonio::parseBounded(text);
    if (doc.is_discarded() || !doc.is_object()) {
        if (skipped) *skipped = -1;
        return out;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const auto& v = it.value();
        auto has = [&](const char* k, auto test) { return v.is_object() && v.contains(k) && test(v[k]); };
        const bool ok = has("file", [](const auto& j) { return j.is_string(); }) &&
                        has("width", [](const auto& j) { return j.is_number(); }) &&
                        has("height", [](const auto& j) { return j.is_number(); }) &&
                        has("template", [](const auto& j) { return j.is_boolean(); }) &&
                        has("live", [](const auto& j) { return j.is_boolean(); }) &&
                        acceptableName(v["file"].template get<std::string>());
        if (!ok) {
            ++bad;
            continue;
        }
        out[it.key()] = Entry{v["file"].get<std::string>(), v["width"].get<double>(), v["height"].get<double>(),
                              v["template"].get<bool>(), v["live"].get<bool>()};
    }
    if (skipped) *skipped = bad;
    return out;
}

std::string encodeIndex(const Index& index) {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [identity, e] : index)
        doc[identity] = {{"file", e.file}, {"height", e.height}, {"live", e.live}, {"template", e.isTemplate},
                         {"width", e.width}};
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Index loadIndex(bool* clean) {
    Index index;
    int skipped = 0;
    if (clean) *clean = false;
    StoredFile::Options options;
    options.damagedEventId = "glyph.archive";
    options.whatFollows = "the archive starts empty";
    options.maxBytes = maxIndexBytes;
    // Only the running app's folder is changed, and never through a link.
    options.setAsideDamaged = writable() && folderUsable();
    const StoredFile::Loaded loaded = StoredFile::load(
        indexPath(),
        [&](const std::string& text, std::string& why) {
            index = decodeIndex(text, &skipped);
            if (skipped >= 0) return true;
            why = "the glyph index does not read";
            return false;
        },
        options);
    if (loaded.damaged()) {
        if (!options.setAsideDamaged) EventLog::record("glyph.archive", "the glyph index does not read; starting empty");
        return {};
    }
    if (skipped > 0) EventLog::record("glyph.archive", "skipped " + std::to_string(skipped) + " unreadable glyph index entries");
    if (clean) *clean = loaded.ok() && skipped == 0;
    return index;
}

bool saveIndex(const Index& index) {
    if (!writable() || !folderUsable()) return false;
    return StoredFile::save(indexPath(), encodeIndex(index));
}

bool write(const std::string& png, const std::string& name) {
    if (!writable() || !acceptableName(name) || !folderUsable()) return false;
    return StoredFile::save(dir() + "/" + name, png);
}

std::optional<std::string> read(const std::string& name) {
    if (!acceptableName(name)) return std::nullopt;
    auto r = platform::fs::readOwnFile(dir() + "/" + name, maxPhotographBytes);
    if (!r.ok()) return std::nullopt;
    return std::move(r.bytes);
}

void remove(const std::string& name) {
    if (!writable() || !acceptableName(name) || !folderUsable()) return;
    const std::string path = dir() + "/" + name;
    platform::fs::removeFile(path);
    std::lock_guard lk(gMu);
    gHeld.erase(path);
}

bool holds(const std::string& name, uint64_t hash) {
    if (!acceptableName(name)) return false;
    const std::string path = dir() + "/" + name;
    Held held;
    {
        std::lock_guard lk(gMu);
        auto it = gHeld.find(path);
        if (it == gHeld.end() || it->second.hash != hash) return false;
        held = it->second;
    }
    return held.stamp.exists && platform::fs::stampOf(path) == held.stamp;
}

void noteHolds(const std::string& name, uint64_t hash) {
    if (!acceptableName(name)) return;
    const std::string path = dir() + "/" + name;
    const platform::fs::FileStamp stamp = platform::fs::stampOf(path);
    std::lock_guard lk(gMu);
    if (stamp.exists) gHeld[path] = Held{hash, stamp};
    else gHeld.erase(path);
}

std::optional<platform::Image> image(const Entry& entry) {
    if (!acceptableName(entry.file) || !(entry.width > 0) || !(entry.height > 0)) return std::nullopt;
    const auto bytes = read(entry.file);
    if (!bytes) return std::nullopt;
    auto bitmap = platform::Bitmap::fromPNGData(*bytes);
    if (!bitmap) return std::nullopt;
    platform::Image img = platform::Image::fromBitmap(*bitmap, platform::Size{entry.width, entry.height});
    img.setTemplate(entry.isTemplate);
    return img;
}

platform::PixelData pixelsOf(const platform::Image& image) { return image.tiffRepresentation(); }

std::optional<std::string> png(const platform::PixelData& px) {
    if (px.empty()) return std::nullopt;
    auto bitmap = platform::Bitmap::fromPixels(px);
    if (!bitmap) return std::nullopt;
    return bitmap->pngData();
}

std::optional<std::string> png(const platform::Image& image) { return png(pixelsOf(image)); }

uint64_t pixelHash(const platform::PixelData& px) {
    uint64_t h = stableHash(std::string_view(reinterpret_cast<const char*>(px.rgba.data()), px.rgba.size()));
    h ^= (uint64_t(uint32_t(px.width)) << 32 | uint32_t(px.height)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

std::vector<std::string> strayFiles(const Index& index) {
    std::set<std::string> named;
    for (const auto& [id, e] : index) named.insert(e.file);
    std::vector<std::string> out;
    for (const auto& n : platform::fs::listNames(dir()))
        if (acceptableName(n) && !named.count(n)) out.push_back(n);
    return out;
}

bool damagedIndexKept() {
    const std::string prefix = platform::fs::baseName(indexPath()) + ".damaged-";
    for (const auto& n : platform::fs::listNames(dir()))
        if (n.rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace orv::GlyphArchive
