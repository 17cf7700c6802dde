#pragma once
// The one bounded JSON reader, for the simulated Mac's state files and the
// product's own files alike: text is parsed only up to a nesting depth and a
// size, and fields are read through a view that names the field at fault ("displays[0].frame: expected 4 numbers").
// For the readers' own sources; the header brings in nlohmann's JSON.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/fs/Result.hpp"

namespace platform::jsonio {

using nlohmann::json;

// No state file nests deeper than a handful of levels; the cap keeps a
// hostile one from costing stack or growing without end when written back.
inline constexpr int kMaxJsonDepth = 64;
inline constexpr size_t kMaxJsonBytes = fs::kMaxStateFileBytes;

// The parsed text, or a sentence: too large, nested too deep, not JSON.
Result<json> parseJson(std::string_view text);

// parseJson for decoders that only ask whether the text is usable: the tree,
// or a discarded value (with the sentence in `why` when given). Every stored
// file and message is parsed through one of the two, so that no nesting
// deeper than the cap reaches a copy or a walk that recurses.
json parseBounded(std::string_view text, std::string* why = nullptr);

struct FieldError {
    std::string path;
    std::string message;
};

// A view of one JSON object that names the field at fault in its errors.
class JsonIn {
public:
    JsonIn(const json& j, std::string path) : j_(j), path_(std::move(path)) {
        if (!j_.is_object()) fail("expected an object");
    }
    [[noreturn]] void fail(const std::string& msg) const { throw FieldError{path_.empty() ? "(top)" : path_, msg}; }
    [[noreturn]] static void failAt(const std::string& path, const std::string& msg) { throw FieldError{path, msg}; }
    bool has(const char* k) const { return j_.contains(k) && !j_.at(k).is_null(); }
    const json& raw(const char* k) const { return j_.at(k); }
    std::string path(const char* k) const { return path_.empty() ? std::string(k) : path_ + "." + k; }
    JsonIn obj(const char* k) const { return JsonIn(j_.at(k), path(k)); }

    double num(const char* k, double def) const { return has(k) ? reqNum(k) : def; }
    double reqNum(const char* k) const {
        if (!has(k)) failAt(path(k), "missing");
        auto& v = j_.at(k);
        if (!v.is_number()) failAt(path(k), "expected a number");
        double d = v.get<double>();
        if (!std::isfinite(d)) failAt(path(k), "expected a finite number");
        return d;
    }
    double range(const char* k, double def, double lo, double hi) const {
        double d = num(k, def);
        if (d < lo || d > hi) {
            std::ostringstream s;
            s << "out of range (" << lo << " to " << hi << ")";
            failAt(path(k), s.str());
        }
        return d;
    }
    int64_t integer(const char* k, int64_t def, int64_t lo, int64_t hi) const {
        if (!has(k)) return def;
        auto& v = j_.at(k);
        if (!v.is_number()) failAt(path(k), "expected an integer");
        double d = v.get<double>();
        if (!std::isfinite(d) || std::floor(d) != d) failAt(path(k), "expected an integer");
        if (d < double(lo) || d > double(hi)) failAt(path(k), "out of range");
        return v.is_number_unsigned() ? int64_t(v.get<uint64_t>()) : v.is_number_integer() ? v.get<int64_t>() : int64_t(d);
    }
    bool boolean(const char* k, bool def) const {
        if (!has(k)) return def;
        if (!j_.at(k).is_boolean()) failAt(path(k), "expected true or false");
        return j_.at(k).get<bool>();
    }
    std::string str(const char* k, const std::string& def) const {
        if (!has(k)) return def;
        if (!j_.at(k).is_string()) failAt(path(k), "expected a string");
        return j_.at(k).get<std::string>();
    }
    std::string reqStr(const char* k) const {
        if (!has(k)) failAt(path(k), "missing");
        return str(k, "");
    }
    std::optional<std::string> optStr(const char* k) const {
        if (!has(k)) return std::nullopt;
        return str(k, "");
    }
    std::vector<std::string> strings(const char* k) const {
        std::vector<std::string> out;
        if (!has(k)) return out;
        auto& v = j_.at(k);
        if (!v.is_array()) failAt(path(k), "expected a list of strings");
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_string()) failAt(path(k) + "[" + std::to_string(i) + "]", "expected a string");
            out.push_back(v[i].get<std::string>());
        }
        return out;
    }
    std::vector<double> numbers(const char* k) const {
        std::vector<double> out;
        if (!has(k)) return out;
        auto& v = j_.at(k);
        if (!v.is_array()) failAt(path(k), "expected a list of numbers");
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number() || !std::isfinite(v[i].get<double>()))
                failAt(path(k) + "[" + std::to_string(i) + "]", "expected a number");
            out.push_back(v[i].get<double>());
        }
        return out;
    }
    template <typename F>
    void each(const char* k, F f) const {
        if (!has(k)) return;
        auto& v = j_.at(k);
        if (!v.is_array()) failAt(path(k), "expected a list");
        for (size_t i = 0; i < v.size(); ++i) f(JsonIn(v[i], path(k) + "[" + std::to_string(i) + "]"));
    }
    const json& self() const { return j_; }
    const std::string& here() const { return path_; }

private:
    const json& j_;
    std::string path_;
};

// Parses `text` and reads it with `read`, which throws FieldError (through
// JsonIn) on a field at fault; the error names it.
template <typename T, typename Read>
Result<T> readTree(const json& tree, Read read) {
    Result<T> out;
    try {
        out.value = read(tree);
    } catch (const FieldError& e) {
        out.error = e.path + ": " + e.message;
    } catch (const json::exception& e) {
        out.error = std::string("unexpected value (") + e.what() + ")";
    }
    return out;
}

template <typename T, typename Read>
Result<T> readJson(const std::string& text, Read read) {
    auto parsed = parseJson(text);
    if (!parsed) return Result<T>::failure(parsed.error);
    return readTree<T>(*parsed.value, read);
}

// The text of `tree` for a state file, when its reader `read` accepts the
// tree as it stands; otherwise why not ("the reader would refuse it (...)",
// "it could not be encoded (...)"). A writer that checks the tree this way
// need not read its own text back.
template <typename T, typename Read>
Result<std::string> checkedText(const json& tree, Read read) {
    if (auto back = readTree<T>(tree, read); !back)
        return Result<std::string>::failure("the reader would refuse it (" + back.error + ")");
    std::string text;
    try {
        text = tree.dump(1);
    } catch (const json::exception& e) {
        return Result<std::string>::failure(std::string("it could not be encoded (") + e.what() + ")");
    }
    if (text.size() > kMaxJsonBytes)
        return Result<std::string>::failure("the reader would refuse it (larger than " +
                                            std::to_string(kMaxJsonBytes >> 20) + " MB)");
    return Result<std::string>::success(std::move(text));
}

} // namespace platform::jsonio
