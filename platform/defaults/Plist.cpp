#include "platform/defaults/Plist.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
