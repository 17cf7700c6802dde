#include "platform/defaults/ValueJson.hpp"

#include <cmath>

namespace platform {

namespace {

// Deeper nesting is refused, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 512;

struct TooDeep {};

Value convert(const nlohmann::json& j, int depth) {
    if (depth > kMaxDepth) throw TooDeep{};
    using T = nlohmann::json::value_t;
    switch (j.type()) {
    case T::boolean: return Value(j.get<bool>());
    case T::number_integer: return Value::numberInt(j.get<int64_t>());
    case T::number_unsigned: {
        const auto u = j.get<uint64_t>();
        if (u <= uint64_t(INT64_MAX)) return Value::numberInt(int64_t(u));
        return Value::numberReal(double(u));
    }
    case T::number_float: return Value::numberReal(j.get<double>());
    case T::string: return Value(j.get<std::string>());
    case T::binary: {
        const auto& b = j.get_binary();
        return Value::data(std::string(b.begin(), b.end()));
    }
    case T::array: {
        ValueArray a;
        a.reserve(j.size());
        for (const auto& item : j) a.push_back(convert(item, depth + 1));
        return a;
    }
    case T::object: {
        ValueDict d;
        for (auto it = j.begin(); it != j.end(); ++it) d.emplace(it.key(), convert(it.value(), depth + 1));
        return d;
    }
    default: return Value();
    }
}

} // namespace

Value fromJson(const nlohmann::json& j) {
    try {
        return convert(j, 1);
    } catch (const TooDeep&) {
        return Value();
    }
}

namespace {
nlohmann::json realJson(double d) { return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(); }
} // namespace

nlohmann::json toJson(const Value& v) {
    return std::visit(
        [](const auto& x) -> nlohmann::json {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<X, bool> || std::is_same_v<X, int64_t> ||
                               std::is_same_v<X, std::string>) return x;
            else if constexpr (std::is_same_v<X, double>) return realJson(x);
            else if constexpr (std::is_same_v<X, NumberObject>)
                return x.isReal ? realJson(x.real) : nlohmann::json(x.integer);
            else if constexpr (std::is_same_v<X, ValueData>)
                return nlohmann::json::binary(std::vector<uint8_t>(x.bytes.begin(), x.bytes.end()));
            else if constexpr (std::is_same_v<X, ValueDate>) return realJson(x.since1970);
            else if constexpr (std::is_same_v<X, ValueUid>) return nlohmann::json{{"CF$UID", x.index}};
            else if constexpr (std::is_same_v<X, ValueArray>) {
                auto a = nlohmann::json::array();
                for (const auto& item : x) a.push_back(toJson(item));
                return a;
            } else {
                auto o = nlohmann::json::object();
                for (const auto& [key, item] : x) o[key] = toJson(item);
                return o;
            }
        },
        v.storage());
}

std::optional<Value> Value::fromJsonText(std::string_view text, std::string* error) {
    try {
        return convert(nlohmann::json::parse(text.begin(), text.end()), 1);
    } catch (const TooDeep&) {
        if (error) *error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::string Value::toJsonText(int indent) const {
    return toJson(*this).dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace platform
