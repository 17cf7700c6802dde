#include "platform/defaults/Value.hpp"

#include <charconv>
#include <cmath>
#include <ostream>

namespace platform {
namespace {

constexpr double kTwo63 = 9223372036854775808.0; // 2^63, exact as a double

// A finite double that an int64 can hold after truncation.
bool fitsInt64(double d) { return std::isfinite(d) && d >= -kTwo63 && d < kTwo63; }

std::optional<int64_t> integralValue(double d) {
    if (!fitsInt64(d) || std::trunc(d) != d) return std::nullopt;
    return int64_t(d);
}

// Either kind of number as int-or-double, for comparison.
struct Num {
    bool isReal;
    int64_t i;
    double d;
};

std::optional<Num> numberOf(const Value::Storage& s) {
    if (auto* i = std::get_if<int64_t>(&s)) return Num{false, *i, 0};
    if (auto* d = std::get_if<double>(&s)) return Num{true, 0, *d};
    if (auto* n = std::get_if<NumberObject>(&s)) return Num{n->isReal, n->integer, n->real};
    return std::nullopt;
}

bool sameNumber(const Num& a, const Num& b) {
    if (!a.isReal && !b.isReal) return a.i == b.i;
    if (a.isReal && b.isReal) return a.d == b.d; // NaN != NaN
    const int64_t i = a.isReal ? b.i : a.i;
    const double d = a.isReal ? a.d : b.d;
    auto di = integralValue(d);
    return di && *di == i;
}

std::string realText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

void quote(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

void describeInto(std::string& out, const Value& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) out += "null";
            else if constexpr (std::is_same_v<T, bool>) out += x ? "true" : "false";
            else if constexpr (std::is_same_v<T, int64_t>) out += std::to_string(x);
            else if constexpr (std::is_same_v<T, double>) out += realText(x);
            else if constexpr (std::is_same_v<T, NumberObject>)
                out += "number(" + (x.isReal ? realText(x.real) : std::to_string(x.integer)) + ")";
            else if constexpr (std::is_same_v<T, std::string>) quote(out, x);
            else if constexpr (std::is_same_v<T, ValueData>) out += "<data " + std::to_string(x.bytes.size()) + " bytes>";
            else if constexpr (std::is_same_v<T, ValueDate>) out += "date(" + realText(x.since1970) + ")";
            else if constexpr (std::is_same_v<T, ValueUid>) out += "uid(" + std::to_string(x.index) + ")";
            else if constexpr (std::is_same_v<T, ValueArray>) {
                out += '[';
                for (size_t k = 0; k < x.size(); ++k) {
                    if (k) out += ", ";
                    describeInto(out, x[k]);
                }
                out += ']';
            } else {
                out += '{';
                bool first = true;
                for (const auto& [key, item] : x) {
                    if (!first) out += ", ";
                    first = false;
                    quote(out, key);
                    out += ": ";
                    describeInto(out, item);
                }
                out += '}';
            }
        },
        v.storage());
}

} // namespace

bool Value::isNumber() const { return numberOf(v_).has_value(); }

std::optional<bool> Value::asBool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<double> Value::asDouble() const {
    auto n = numberOf(v_);
    if (!n) return std::nullopt;
    return n->isReal ? n->d : double(n->i);
}

double Value::doubleOrZero() const { return asDouble().value_or(0.0); }

std::optional<int64_t> Value::asInteger() const {
    auto n = numberOf(v_);
    if (!n) return std::nullopt;
    if (!n->isReal) return n->i;
    return integralValue(n->d);
}

std::optional<uint64_t> Value::asUid() const {
    if (auto* u = std::get_if<ValueUid>(&v_)) return u->index;
    return std::nullopt;
}

std::optional<std::string> Value::asString() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return std::nullopt;
}

std::optional<std::vector<std::string>> Value::asStringArray() const {
    auto* a = asArray();
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (const auto& item : *a) {
        auto* s = std::get_if<std::string>(&item.storage());
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::vector<double> Value::asNumberArray() const {
    auto* a = asArray();
    if (!a) return {};
    std::vector<double> out;
    out.reserve(a->size());
    for (const auto& item : *a) {
        auto d = item.asDouble();
        if (!d) return {};
        out.push_back(*d);
    }
    return out;
}

std::optional<std::string> Value::asData() const {
    if (auto* d = std::get_if<ValueData>(&v_)) return d->bytes;
    return std::nullopt;
}

std::optional<double> Value::asDate() const {
    if (auto* d = std::get_if<ValueDate>(&v_)) return d->since1970;
    return std::nullopt;
}

const ValueArray* Value::asArray() const { return std::get_if<ValueArray>(&v_); }
const ValueDict* Value::asDictionary() const { return std::get_if<ValueDict>(&v_); }

std::optional<std::map<std::string, double>> Value::asNumberDictionary() const {
    auto* d = asDictionary();
    if (!d) return std::nullopt;
    std::map<std::string, double> out;
    for (const auto& [key, item] : *d)
        if (auto n = item.asDouble()) out.emplace(key, *n);
    return out;
}

std::optional<int64_t> Value::looseInteger() const {
    if (auto* i = std::get_if<int64_t>(&v_)) return *i;
    if (auto* n = std::get_if<NumberObject>(&v_)) {
        if (!n->isReal) return n->integer;
        if (!fitsInt64(n->real)) return std::nullopt;
        return int64_t(std::trunc(n->real));
    }
    if (auto* d = std::get_if<double>(&v_)) {
        if (!std::isfinite(*d)) return std::nullopt;
        const double r = std::round(*d); // half away from zero
        if (!fitsInt64(r)) return std::nullopt;
        return int64_t(r);
    }
    if (auto* s = std::get_if<std::string>(&v_)) {
        std::string_view t = *s;
        bool negative = false;
        if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
            negative = t.front() == '-';
            t.remove_prefix(1);
        }
        if (t.empty()) return std::nullopt;
        for (char c : t)
            if (c < '0' || c > '9') return std::nullopt;
        // Parse the magnitude as unsigned so that INT64_MIN is reachable.
        uint64_t mag = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), mag);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
        if (negative) {
            if (mag > uint64_t(INT64_MAX) + 1) return std::nullopt;
            return mag == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(mag);
        }
        if (mag > uint64_t(INT64_MAX)) return std::nullopt;
        return int64_t(mag);
    }
    return std::nullopt;
}

Value Value::asSystemValue() const {
    if (auto* i = std::get_if<int64_t>(&v_)) return numberInt(*i);
    if (auto* d = std::get_if<double>(&v_)) return numberReal(*d);
    if (auto* a = asArray()) {
        ValueArray out;
        out.reserve(a->size());
        for (const auto& item : *a) out.push_back(item.asSystemValue());
        return out;
    }
    if (auto* d = asDictionary()) {
        ValueDict out;
        for (const auto& [key, item] : *d) out.emplace(key, item.asSystemValue());
        return out;
    }
    return *this;
}

const Value* Value::find(const std::string& key) const {
    auto* d = asDictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

std::string Value::describe() const {
    std::string out;
    describeInto(out, *this);
    return out;
}

bool same(const Value& a, const Value& b) {
    auto na = numberOf(a.storage()), nb = numberOf(b.storage());
    if (na || nb) return na && nb && sameNumber(*na, *nb);
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return *a.asBool() == *b.asBool();
    case Value::Kind::String: return std::get<std::string>(a.storage()) == std::get<std::string>(b.storage());
    case Value::Kind::Data: return std::get<ValueData>(a.storage()).bytes == std::get<ValueData>(b.storage()).bytes;
    case Value::Kind::Date: return std::get<ValueDate>(a.storage()).since1970 == std::get<ValueDate>(b.storage()).since1970;
    case Value::Kind::Uid: return *a.asUid() == *b.asUid();
    case Value::Kind::Array: {
        const auto &x = *a.asArray(), &y = *b.asArray();
        if (x.size() != y.size()) return false;
        for (size_t k = 0; k < x.size(); ++k)
            if (!same(x[k], y[k])) return false;
        return true;
    }
    case Value::Kind::Dictionary: {
        const auto &x = *a.asDictionary(), &y = *b.asDictionary();
        if (x.size() != y.size()) return false;
        for (auto ix = x.begin(), iy = y.begin(); ix != x.end(); ++ix, ++iy)
            if (ix->first != iy->first || !same(ix->second, iy->second)) return false;
        return true;
    }
    default: return false; // numbers were handled above
    }
}

bool same(const std::optional<Value>& a, const std::optional<Value>& b) {
    if (!a || !b) return !a && !b;
    return same(*a, *b);
}

void PrintTo(const Value& v, std::ostream* os) { *os << v.describe(); }

} // namespace platform
