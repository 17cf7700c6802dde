#include "platform/defaults/Plist.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <plist/plist.h>

#include "platform/intl/Utf8.hpp"

namespace platform::plist {
namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr double kEpoch2001 = 978307200.0;

// A date node's seconds since 2001, exactly as stored. The library's reader
// truncates toward zero and drops the sign of the fraction (100.5 s since
// 1970 read back as 101.5), so the stored double is taken from the node's
// own binary form: a one-object list whose object, at offset 8, is the date
// marker 0x33 and eight big-endian bytes.
double dateSince2001(plist_t n) {
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(n, &bin, &len);
    std::optional<double> exact;
    if (bin && len >= 17 && static_cast<unsigned char>(bin[8]) == 0x33) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(bin[9 + i]);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        exact = d;
    }
    plist_to_bin_free(bin);
    if (exact) return *exact;
    int32_t sec = 0, usec = 0;
    plist_get_date_val(n, &sec, &usec);
    return double(sec) + (sec < 0 ? -1.0 : 1.0) * double(usec) / 1e6;
}

struct NodeFree {
    void operator()(void* n) const { plist_free(static_cast<plist_t>(n)); }
};
using Node = std::unique_ptr<void, NodeFree>;

// Deeper nesting is refused, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 512;

// Why a property list read cannot be kept, when it cannot.
struct Refusal {
    bool tooDeep = false;
    // Text that is not UTF-8 cannot be written back in a form this reader
    // accepts, so it is refused on reading rather than lost at the next write.
    bool notText = false;
    bool any() const { return tooDeep || notText; }
};

std::string checkedText(std::string text, Refusal& refusal) {
    if (!intl::isValidUtf8(text)) refusal.notText = true;
    return text;
}

Value fromNode(plist_t n, int depth, Refusal& refusal) {
    if (depth > kMaxDepth) {
        refusal.tooDeep = true;
        return Value();
    }
    switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(n, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // Binary property lists store signed 64-bit integers; the library hands
        // the bits out unsigned.
        uint64_t u = 0;
        plist_get_uint_val(n, &u);
        return Value::numberInt(int64_t(u));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(n, &u);
        return Value::uid(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(n, &d);
        return Value::numberReal(d);
    }
    case PLIST_STRING: {
        // By pointer and length: the copying reader stops the process on text
        // with a NUL character inside.
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(n, &len);
        return Value(checkedText(p ? std::string(p, size_t(len)) : std::string(), refusal));
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(n, &s);
        std::string out = s ? s : "";
        std::free(s);
        return Value(checkedText(std::move(out), refusal));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(n, &len);
        return Value::data(p ? std::string(p, size_t(len)) : std::string());
    }
    case PLIST_DATE: return Value::date(kEpoch2001 + dateSince2001(n));
    case PLIST_ARRAY: {
        ValueArray a;
        a.reserve(plist_array_get_size(n));
        // Walked with the iterator: fetching item k by index walks the
        // list from its start, which made a long array cost its square.
        plist_array_iter it = nullptr;
        plist_array_new_iter(n, &it);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(n, it, &item);
            if (!item || refusal.any()) break;
            a.push_back(fromNode(item, depth + 1, refusal));
        }
        std::free(it);
        return a;
    }
    case PLIST_DICT: {
        ValueDict d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(n, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(n, it, &key, &item);
            if (!item || refusal.any()) {
                std::free(key);
                break;
            }
            if (key) d.insert_or_assign(checkedText(key, refusal), fromNode(item, depth + 1, refusal));
            std::free(key);
        }
        std::free(it);
        return d;
    }
    default: return Value();
    }
}

// Null for a value a property list cannot hold.
plist_t toNode(const Value& v) {
    return std::visit(
        [](const auto& x) -> plist_t {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<X, bool>) return plist_new_bool(x ? 1 : 0);
            else if constexpr (std::is_same_v<X, int64_t>) return plist_new_uint(uint64_t(x));
            else if constexpr (std::is_same_v<X, double>) return plist_new_real(x);
            else if constexpr (std::is_same_v<X, NumberObject>)
                return x.isReal ? plist_new_real(x.real) : plist_new_uint(uint64_t(x.integer));
            else if constexpr (std::is_same_v<X, std::string>) return plist_new_string(x.c_str());
            else if constexpr (std::is_same_v<X, ValueData>) return plist_new_data(x.bytes.data(), x.bytes.size());
            else if constexpr (std::is_same_v<X, ValueUid>) return plist_new_uid(x.index);
            else if constexpr (std::is_same_v<X, ValueDate>) {
                const double t = x.since1970 - kEpoch2001;
                double whole = std::floor(t);
                int32_t usec = int32_t(std::lround((t - whole) * 1e6));
                if (usec >= 1'000'000) {
                    whole += 1;
                    usec -= 1'000'000;
                }
                whole = std::fmin(std::fmax(whole, double(INT32_MIN)), double(INT32_MAX));
                return plist_new_date(int32_t(whole), usec);
            } else if constexpr (std::is_same_v<X, ValueArray>) {
                plist_t a = plist_new_array();
                for (const auto& item : x)
                    if (plist_t n = toNode(item)) plist_array_append_item(a, n);
                return a;
            } else {
                plist_t d = plist_new_dict();
                for (const auto& [key, item] : x)
                    if (plist_t n = toNode(item)) plist_dict_set_item(d, key.c_str(), n);
                return d;
            }
        },
        v.storage());
}

Node rootNode(const Value& v) {
    plist_t n = toNode(v);
    return Node(n ? n : plist_new_dict());
}

uint64_t bigEndian(std::string_view b, size_t at, size_t width) {
    uint64_t v = 0;
    for (size_t k = 0; k < width; ++k) v = (v << 8) | uint8_t(b[at + k]);
    return v;
}

// Whether a binary property list holds text with a NUL character inside. The
// parser library stops the whole process when it hands such a dictionary key
// out, so such a file is refused before it is parsed.
bool binaryTextHoldsNul(std::string_view b) {
    if (b.size() < 40 || b.substr(0, 6) != "bplist") return false;
    const size_t trailer = b.size() - 32;
    const size_t offsetSize = uint8_t(b[trailer + 6]);
    const uint64_t count = bigEndian(b, trailer + 8, 8);
    const uint64_t table = bigEndian(b, trailer + 24, 8);
    if (offsetSize == 0 || offsetSize > 8 || table >= trailer) return false;
    const uint64_t fits = (trailer - table) / offsetSize;
    for (uint64_t i = 0; i < std::min(count, fits); ++i) {
        const uint64_t at = bigEndian(b, size_t(table + i * offsetSize), offsetSize);
        if (at >= trailer) continue;
        const uint8_t marker = uint8_t(b[at]);
        const int kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) continue;
        uint64_t length = marker & 0xF;
        size_t start = size_t(at) + 1;
        if (length == 0xF) {
            if (start >= trailer || (uint8_t(b[start]) >> 4) != 0x1) continue;
            const size_t width = size_t(1) << (uint8_t(b[start]) & 0x3);
            if (start + 1 + width > trailer) continue;
            length = bigEndian(b, start + 1, width);
            start += 1 + width;
        }
        const uint64_t unit = kind == 0x6 ? 2 : 1;
        if (length > (trailer - start) / unit) continue;
        for (uint64_t k = 0; k < length; ++k) {
            const size_t p = start + size_t(k * unit);
            if (b[p] == 0 && (unit == 1 || b[p + 1] == 0)) return true;
        }
    }
    return false;
}

} // namespace

std::optional<Value> decode(std::string_view bytes, std::string* error) {
    if (bytes.empty()) {
        if (error) *error = "the file is empty";
        return std::nullopt;
    }
    if (bytes.size() > UINT32_MAX) {
        if (error) *error = "the file is too large";
        return std::nullopt;
    }
    if (binaryTextHoldsNul(bytes)) {
        if (error) *error = "it holds text with a NUL character";
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &raw);
    if (!raw) {
        if (error) *error = "not a property list (neither binary nor XML)";
        return std::nullopt;
    }
    Node root(raw);
    Refusal refusal;
    Value v = fromNode(raw, 1, refusal);
    if (refusal.tooDeep) {
        if (error) *error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    if (refusal.notText) {
        if (error) *error = "it holds a key or text that is not UTF-8";
        return std::nullopt;
    }
    return v;
}

namespace {

// The parts of a binary property list a walk over its objects needs, each
// offset checked against the bytes.
struct Binary {
    static constexpr size_t npos = size_t(-1);
    std::string_view b;
    size_t table = 0; // where the offset table starts; objects lie before it
    size_t offsetSize = 0, refSize = 0;
    uint64_t count = 0, top = 0;

    bool open(std::string_view bytes) {
        if (bytes.size() < 8 + 32 || bytes.substr(0, 8) != "bplist00") return false;
        b = bytes;
        const size_t trailer = b.size() - 32;
        offsetSize = uint8_t(b[trailer + 6]);
        refSize = uint8_t(b[trailer + 7]);
        count = bigEndian(b, trailer + 8, 8);
        top = bigEndian(b, trailer + 16, 8);
        const uint64_t at = bigEndian(b, trailer + 24, 8);
        if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8) return false;
        if (at < 8 || at >= trailer) return false;
        table = size_t(at);
        return count > 0 && count <= (trailer - table) / offsetSize && top < count;
    }
    size_t object(uint64_t index) const {
        if (index >= count) return npos;
        const uint64_t at = bigEndian(b, table + size_t(index) * offsetSize, offsetSize);
        return at >= 8 && at < table ? size_t(at) : npos;
    }
    // The marker's kind, its count (bytes, characters or entries) and where
    // what follows it starts.
    bool head(size_t at, int& kind, uint64_t& length, size_t& start) const {
        const uint8_t marker = uint8_t(b[at]);
        kind = marker >> 4;
        length = marker & 0xF;
        start = at + 1;
        const bool counted = kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD;
        if (counted && length == 0xF) {
            if (start >= table) return false;
            const uint8_t m = uint8_t(b[start]);
            if ((m >> 4) != 0x1 || (m & 0xF) > 3) return false;
            const size_t width = size_t(1) << (m & 0x3);
            if (start + 1 + width > table) return false;
            length = bigEndian(b, start + 1, width);
            start += 1 + width;
        }
        return true;
    }
    uint64_t ref(size_t at) const { return bigEndian(b, at, refSize); }
    // Whether `n` items of `unit` bytes fit between `start` and the table.
    bool fits(size_t start, uint64_t n, size_t unit) const { return start <= table && n <= (table - start) / unit; }
};

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000) out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else
        out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                char(0x80 | (c & 0x3F))};
}

// A key's text; absent for anything a whole decode would refuse or read
// otherwise (not text, a NUL, not UTF-8, a lone surrogate).
std::optional<std::string> keyText(const Binary& bin, uint64_t index) {
    const size_t at = bin.object(index);
    int kind = 0;
    uint64_t length = 0;
    size_t start = 0;
    if (at == Binary::npos || !bin.head(at, kind, length, start)) return std::nullopt;
    std::string out;
    if (kind == 0x5) {
        if (!bin.fits(start, length, 1)) return std::nullopt;
        out.assign(bin.b.substr(start, size_t(length)));
    } else if (kind == 0x6) {
        if (!bin.fits(start, length, 2)) return std::nullopt;
        for (uint64_t k = 0; k < length; ++k) {
            uint32_t c = uint32_t(bigEndian(bin.b, start + size_t(2 * k), 2));
            if (c >= 0xDC00 && c < 0xE000) return std::nullopt;
            if (c >= 0xD800 && c < 0xDC00) {
                if (++k >= length) return std::nullopt;
                const uint32_t low = uint32_t(bigEndian(bin.b, start + size_t(2 * k), 2));
                if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, c);
        }
    } else {
        return std::nullopt;
    }
    if (out.find('\0') != std::string::npos || !intl::isValidUtf8(out)) return std::nullopt;
    return out;
}

// Adds to `total` at least what defaults::approxEncodedBytes counts for the
// object's decoded value, stopping once past `cap`. False when the walk
// cannot tell (a malformed or unknown object, too deep, out of visits).
bool measure(const Binary& bin, uint64_t index, int depth, size_t cap, size_t& total, size_t& visits) {
    constexpr size_t kObject = 5; // as approxEncodedBytes counts each object
    if (total > cap) return true;
    if (depth > kMaxDepth || visits == 0) return false;
    --visits;
    const size_t at = bin.object(index);
    int kind = 0;
    uint64_t length = 0;
    size_t start = 0;
    if (at == Binary::npos || !bin.head(at, kind, length, start)) return false;
    switch (kind) {
    case 0x0: {
        const uint8_t marker = uint8_t(bin.b[at]);
        if (marker == 0x08 || marker == 0x09) total += kObject + 8;
        else if (marker != 0x00 && marker != 0x0F) return false;
        return true;
    }
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x8: total += kObject + 8; return true;
    case 0x4:
    case 0x5:
    case 0x6: {
        // UTF-16 text takes at least a byte a unit as UTF-8.
        if (!bin.fits(start, length, kind == 0x6 ? 2 : 1)) return false;
        total += kObject + size_t(std::min<uint64_t>(length, cap));
        return true;
    }
    case 0xA:
    case 0xC:
    case 0xD: {
        const uint64_t refs = kind == 0xD ? 2 * length : length;
        if (length > bin.count || !bin.fits(start, refs, bin.refSize)) return false;
        total += kObject;
        for (uint64_t k = 0; k < length && total <= cap; ++k) {
            if (kind == 0xD) {
                const size_t keyAt = bin.object(bin.ref(start + size_t(k) * bin.refSize));
                int keyKind = 0;
                uint64_t keyLength = 0;
                size_t keyStart = 0;
                if (keyAt == Binary::npos || !bin.head(keyAt, keyKind, keyLength, keyStart) ||
                    (keyKind != 0x5 && keyKind != 0x6))
                    return false;
                total += 4 + kObject + size_t(std::min<uint64_t>(keyLength, cap));
            } else {
                total += 2;
            }
            const uint64_t item = bin.ref(start + size_t((kind == 0xD ? length : 0) + k) * bin.refSize);
            if (!measure(bin, item, depth + 1, cap, total, visits)) return false;
        }
        return true;
    }
    default: return false;
    }
}

// The top dictionary's entries: where its refs start and how many.
bool topDictionary(const Binary& bin, size_t& at, uint64_t& length, size_t& start) {
    int kind = 0;
    at = bin.object(bin.top);
    if (at == Binary::npos || !bin.head(at, kind, length, start) || kind != 0xD) return false;
    return length <= bin.count && bin.fits(start, 2 * length, bin.refSize);
}

} // namespace

std::optional<std::vector<TopEntry>> topLevelEntries(std::string_view bytes, size_t cap) {
    Binary bin;
    size_t at = 0, start = 0;
    uint64_t length = 0;
    if (!bin.open(bytes) || !topDictionary(bin, at, length, start)) return std::nullopt;
    // Shared objects are counted each time they are reached, as a decoded
    // value holds them; a file that shares more than this is decoded whole.
    size_t visits = size_t(4 * bin.count) + (size_t(1) << 20);
    std::vector<TopEntry> out;
    std::set<std::string> seen;
    for (uint64_t k = 0; k < length; ++k) {
        auto key = keyText(bin, bin.ref(start + size_t(k) * bin.refSize));
        if (!key || !seen.insert(*key).second) return std::nullopt;
        size_t total = 0;
        if (!measure(bin, bin.ref(start + size_t(length + k) * bin.refSize), 2, cap, total, visits))
            return std::nullopt;
        out.push_back({std::move(*key), std::min(total, cap + 1)});
    }
    return out;
}

std::optional<std::string> withoutTopLevel(std::string_view bytes, const std::set<std::string>& keys) {
    Binary bin;
    size_t at = 0, start = 0;
    uint64_t length = 0;
    if (!bin.open(bytes) || !topDictionary(bin, at, length, start)) return std::nullopt;
    std::vector<uint64_t> keptKeys, keptValues;
    for (uint64_t k = 0; k < length; ++k) {
        const uint64_t keyRef = bin.ref(start + size_t(k) * bin.refSize);
        auto key = keyText(bin, keyRef);
        if (!key) return std::nullopt;
        if (keys.count(*key)) continue;
        keptKeys.push_back(keyRef);
        keptValues.push_back(bin.ref(start + size_t(length + k) * bin.refSize));
    }
    // The dictionary rewritten in its own place, which a shorter one always
    // fits; what it no longer refers to is never reached by a reader.
    std::string out(bytes);
    const uint64_t n = keptKeys.size();
    size_t p = at;
    if (n < 15) {
        out[p++] = char(0xD0 | n);
    } else {
        out[p++] = char(0xDF);
        const int log = n <= 0xFF ? 0 : n <= 0xFFFF ? 1 : n <= 0xFFFFFFFFull ? 2 : 3;
        out[p++] = char(0x10 | log);
        for (int i = (1 << log) - 1; i >= 0; --i) out[p++] = char((n >> (8 * i)) & 0xFF);
    }
    const auto put = [&](uint64_t ref) {
        for (int i = int(bin.refSize) - 1; i >= 0; --i) out[p++] = char((ref >> (8 * i)) & 0xFF);
    };
    for (uint64_t r : keptKeys) put(r);
    for (uint64_t r : keptValues) put(r);
    return out;
}

namespace {
using Writer = void (*)(plist_t, char**, uint32_t*);
using Releaser = void (*)(char*);

std::string encodeWith(const Value& v, Writer write, Releaser release) {
    Node root = rootNode(v);
    char* out = nullptr;
    uint32_t len = 0;
    write(static_cast<plist_t>(root.get()), &out, &len);
    std::string bytes = out ? std::string(out, len) : std::string();
    release(out);
    return bytes;
}
} // namespace

std::string encodeBinary(const Value& v) { return encodeWith(v, plist_to_bin, plist_to_bin_free); }

std::string encodeXml(const Value& v) { return encodeWith(v, plist_to_xml, plist_to_xml_free); }

} // namespace platform::plist
