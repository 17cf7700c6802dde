#pragma once
// One value type for defaults, property lists and JSON.
//
// Kinds are kept apart on purpose: a bool is never a number; a number object
// (anything that came out of a file, JSON or a system description) remembers
// whether it held an integer or a real, and differs from the plain integer
// and real that product code builds itself, because the loose integer
// coercion treats them differently.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

class Value;
using ValueArray = std::vector<Value>;
using ValueDict = std::map<std::string, Value>;

// A number handed out by the system: an int64 or a double, and which.
struct NumberObject {
    bool isReal = false;
    int64_t integer = 0;
    double real = 0;
    static NumberObject ofInteger(int64_t i) { return {false, i, 0}; }
    static NumberObject ofReal(double d) { return {true, 0, d}; }
    double asDouble() const { return isReal ? real : double(integer); }
};

struct ValueData {
    std::string bytes;
};

struct ValueDate {
    double since1970 = 0; // seconds
};

// A keyed archive's reference to another object of its "$objects" list
// (CFKeyedArchiverUID): its own kind, never an integer.
struct ValueUid {
    uint64_t index = 0;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, Number, String, Data, Date, Array, Dictionary, Uid };
    using Storage = std::variant<std::monostate, bool, int64_t, double, NumberObject, std::string,
                                 ValueData, ValueDate, ValueArray, ValueDict, ValueUid>;

    Value() = default; // null
    Value(bool b) : v_(std::in_place_type<bool>, b) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T i) : v_(std::in_place_type<int64_t>, int64_t(i)) {}
    Value(double d) : v_(std::in_place_type<double>, d) {}
    Value(const char* s) : v_(std::in_place_type<std::string>, s) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(NumberObject n) : v_(n) {}
    Value(ValueData d) : v_(std::move(d)) {}
    Value(ValueDate d) : v_(d) {}
    Value(ValueArray a) : v_(std::move(a)) {}
    Value(ValueDict d) : v_(std::move(d)) {}
    Value(ValueUid u) : v_(u) {}

    static Value numberInt(int64_t i) { return NumberObject::ofInteger(i); }
    static Value numberReal(double d) { return NumberObject::ofReal(d); }
    static Value data(std::string bytes) { return ValueData{std::move(bytes)}; }
    static Value date(double since1970) { return ValueDate{since1970}; }
    static Value uid(uint64_t index) { return ValueUid{index}; }

    Kind kind() const { return Kind(v_.index()); }
    const Storage& storage() const { return v_; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    // Plain integer, plain real or number object; never a bool.
    bool isNumber() const;

    // Typed reads: each answers only for its own kind (see the rules below).
    std::optional<bool> asBool() const;
    std::optional<double> asDouble() const;     // any number
    double doubleOrZero() const;                // any number, else 0
    std::optional<int64_t> asInteger() const;   // an integer, or a number with an integral value
    std::optional<std::string> asString() const;
    std::optional<std::vector<std::string>> asStringArray() const; // every element a string
    std::vector<double> asNumberArray() const;  // every element a number, else empty
    std::optional<std::string> asData() const;  // the bytes
    std::optional<double> asDate() const;       // seconds since 1970
    std::optional<uint64_t> asUid() const;      // an archive reference's index
    const ValueArray* asArray() const;
    const ValueDict* asDictionary() const;
    // A dictionary's number entries; other entries are dropped.
    std::optional<std::map<std::string, double>> asNumberDictionary() const;

    // The loose coercion for loosely typed property values: an integer as it
    // is; a number object truncated toward zero; a plain real rounded half
    // away from zero; text of the form [+-]?digits; anything else absent.
    std::optional<int64_t> looseInteger() const;

    // The value as the system hands it back: every plain integer and real,
    // however deep, becomes a number object.
    Value asSystemValue() const;

    // Dictionary lookup; null when this is not a dictionary or has no such key.
    const Value* find(const std::string& key) const;

    // Short readable text for logs and test failures (JSON-like).
    std::string describe() const;

    // JSON bridging without the JSON library in this header. Numbers from JSON
    // become number objects; JSON has no data or date, so data is written as
    // JSON binary and a date as its seconds since 1970.
    static std::optional<Value> fromJsonText(std::string_view text, std::string* error = nullptr);
    std::string toJsonText(int indent = -1) const;

private:
    Storage v_;
};

// Equality: numbers by value across kinds (1 == 1.0), NaN never equal,
// bool never equal to a number, strings by code points, containers deeply.
bool same(const Value& a, const Value& b);
// Absent equals absent only.
bool same(const std::optional<Value>& a, const std::optional<Value>& b);
inline bool operator==(const Value& a, const Value& b) { return same(a, b); }
inline bool operator!=(const Value& a, const Value& b) { return !same(a, b); }

void PrintTo(const Value& v, std::ostream* os); // for test output

} // namespace platform
