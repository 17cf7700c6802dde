// Value: kinds, equality, typed reads, loose integers, JSON and plist bridging.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/defaults/Plist.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/defaults/ValueJson.hpp"

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
using std::nullopt;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Sample {
    const char* name;
    Value v;
};

// One of each kind the typed reads must tell apart.
std::vector<Sample> samples() {
    return {
        {"bool", Value(true)},
        {"int 3", Value(3)},
        {"real 2.5", Value(2.5)},
        {"number 20", Value::numberInt(20)},
        {"number 20.0", Value::numberReal(20.0)},
        {"text 3", Value("3")},
        {"data", Value::data(std::string("a\0b", 3))},
        {"date", Value::date(1000.5)},
        {"text array", Value(ValueArray{"a", "b"})},
        {"number array", Value(ValueArray{1, 2.5, Value::numberInt(3)})},
        {"mixed array", Value(ValueArray{"a", 1})},
        {"empty array", Value(ValueArray{})},
        {"dictionary", Value(ValueDict{{"a", 1}, {"b", "x"}})},
        {"null", Value()},
    };
}

template <class T>
void expectRow(const char* read, const std::vector<std::optional<T>>& want,
               const std::function<std::optional<T>(const Value&)>& get) {
    auto all = samples();
    ASSERT_EQ(all.size(), want.size()) << read;
    for (size_t k = 0; k < all.size(); ++k) {
        EXPECT_EQ(get(all[k].v), want[k]) << read << " of " << all[k].name;
    }
}

} // namespace

TEST(DefaultsValue, TypedReadsAnswerOnlyForTheirKind) {
    using S = std::vector<std::string>;
    const auto no = nullopt;
    //                              bool  int3 r2.5  n20  n20.0 "3"  data date  tarr  narr  mix  [] dict null
    expectRow<bool>("bool", {true, no, no, no, no, no, no, no, no, no, no, no, no, no},
                    [](const Value& v) { return v.asBool(); });
    expectRow<double>("double", {no, 3.0, 2.5, 20.0, 20.0, no, no, no, no, no, no, no, no, no},
                      [](const Value& v) { return v.asDouble(); });
    expectRow<bool>("is a number", {false, true, true, true, true, false, false, false, false, false, false, false,
                                    false, false},
                    [](const Value& v) { return std::optional<bool>(v.isNumber()); });
    expectRow<int64_t>("integer", {no, 3, no, 20, 20, no, no, no, no, no, no, no, no, no},
                       [](const Value& v) { return v.asInteger(); });
    expectRow<std::string>("string", {no, no, no, no, no, "3", no, no, no, no, no, no, no, no},
                           [](const Value& v) { return v.asString(); });
    expectRow<S>("string array", {no, no, no, no, no, no, no, no, S{"a", "b"}, no, no, S{}, no, no},
                 [](const Value& v) { return v.asStringArray(); });
    const std::optional<std::vector<double>> E = std::vector<double>{}; // reads empty, never absent
    expectRow<std::vector<double>>(
        "number array", {E, E, E, E, E, E, E, E, E, std::vector<double>{1, 2.5, 3}, E, E, E, E},
        [](const Value& v) { return std::optional<std::vector<double>>(v.asNumberArray()); });
    expectRow<std::string>("data", {no, no, no, no, no, no, std::string("a\0b", 3), no, no, no, no, no, no, no},
                           [](const Value& v) { return v.asData(); });
    expectRow<double>("date", {no, no, no, no, no, no, no, 1000.5, no, no, no, no, no, no},
                      [](const Value& v) { return v.asDate(); });
    expectRow<bool>("dictionary", {false, false, false, false, false, false, false, false, false, false, false,
                                   false, true, false},
                    [](const Value& v) { return std::optional<bool>(v.asDictionary() != nullptr); });
    // Everything that is not a number reads as 0 where the caller has no absence.
    for (const auto& s : samples())
        if (!s.v.isNumber()) {
            EXPECT_EQ(s.v.doubleOrZero(), 0.0) << s.name;
        }
}

TEST(DefaultsValue, IntegerReadRefusesFractionsAndValuesOutOfRange) {
    const struct {
        Value v;
        std::optional<int64_t> want;
    } cases[] = {
        {Value(-20.0), -20},
        {Value::numberReal(20.5), nullopt},
        {Value(kNaN), nullopt},
        {Value(kInf), nullopt},
        {Value(9.3e18), nullopt},
        {Value(-9223372036854775808.0), std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.asInteger(), c.want) << c.v.describe();
    }
}

TEST(DefaultsValue, NumberDictionaryDropsEntriesThatAreNotNumbers) {
    Value d(ValueDict{{"a", 1}, {"b", true}, {"c", "2"}, {"d", Value::numberReal(4.5)}});
    auto nums = d.asNumberDictionary();
    ASSERT_TRUE(nums);
    EXPECT_EQ(*nums, (std::map<std::string, double>{{"a", 1}, {"d", 4.5}}));
    EXPECT_FALSE(Value(ValueArray{1}).asNumberDictionary());
}

TEST(DefaultsValue, EqualityFollowsTheValueRules) {
    const struct {
        const char* name;
        Value a, b;
        bool want;
    } cases[] = {
        {"number objects by value", Value::numberInt(1), Value::numberReal(1.0), true},
        {"plain int and real", Value(1), Value(1.0), true},
        {"plain and object", Value(7), Value::numberInt(7), true},
        {"different numbers", Value::numberInt(1), Value::numberReal(1.5), false},
        {"NaN is not NaN", Value::numberReal(kNaN), Value::numberReal(kNaN), false},
        {"int is not NaN", Value(0), Value(kNaN), false},
        {"bool is not 1", Value(true), Value(1), false},
        {"bool is not number 1", Value(true), Value::numberInt(1), false},
        {"false is not 0", Value(false), Value::numberReal(0.0), false},
        {"bools by value", Value(false), Value(false), true},
        {"int beyond double precision", Value(int64_t(9007199254740993)), Value(9007199254740992.0), false},
        {"huge real is no int", Value(std::numeric_limits<int64_t>::max()), Value(9223372036854775808.0), false},
        {"strings by code points", Value("caf\xC3\xA9"), Value("cafe\xCC\x81"), false},
        {"same strings", Value("x"), Value(std::string("x")), true},
        {"data is not text", Value::data("ab"), Value("ab"), false},
        {"dates by value", Value::date(5), Value::date(5), true},
        {"date is not a number", Value::date(5), Value(5.0), false},
        {"arrays deeply", Value(ValueArray{1, "x"}), Value(ValueArray{Value::numberReal(1), "x"}), true},
        {"array order", Value(ValueArray{1, 2}), Value(ValueArray{2, 1}), false},
        {"dictionaries deeply", Value(ValueDict{{"a", 1}}), Value(ValueDict{{"a", true}}), false},
        {"dictionary keys", Value(ValueDict{{"a", 1}}), Value(ValueDict{{"b", 1}}), false},
        {"null and null", Value(), Value(), true},
        {"null and false", Value(), Value(false), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::same(c.a, c.b), c.want) << c.name;
        EXPECT_EQ(platform::same(c.b, c.a), c.want) << c.name << " (swapped)";
    }
    using O = std::optional<Value>;
    EXPECT_TRUE(platform::same(O(), O()));
    EXPECT_FALSE(platform::same(O(), O(Value())));
    EXPECT_FALSE(platform::same(O(Value(1)), O()));
}

TEST(DefaultsValue, LooseIntegerKeepsNumberObjectsAndPlainRealsApart) {
    const int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    const struct {
        Value v;
        std::optional<int64_t> want;
    } cases[] = {
        {Value(7), 7},
        {Value::numberInt(-4), -4},
        {Value::numberReal(2.5), 2},   // truncated toward zero
        {Value::numberReal(-2.5), -2},
        {Value::numberReal(2.9), 2},
        {Value(2.5), 3},               // rounded half away from zero
        {Value(-2.5), -3},
        {Value(2.4), 2},
        {Value(kNaN), nullopt},
        {Value(kInf), nullopt},
        {Value(1e300), nullopt},
        {Value::numberReal(kNaN), nullopt},
        {Value::numberReal(-1e300), nullopt},
        {Value("42"), 42},
        {Value("+42"), 42},
        {Value("-42"), -42},
        {Value("007"), 7},
        {Value(" 42"), nullopt},
        {Value("42 "), nullopt},
        {Value("4.2"), nullopt},
        {Value("4e2"), nullopt},
        {Value(""), nullopt},
        {Value("+"), nullopt},
        {Value("+-1"), nullopt},
        {Value("9223372036854775807"), kMax},
        {Value("9223372036854775808"), nullopt},
        {Value("-9223372036854775808"), kMin},
        {Value("-9223372036854775809"), nullopt},
        {Value(true), nullopt},
        {Value::data("1"), nullopt},
        {Value(ValueArray{1}), nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.looseInteger(), c.want) << c.v.describe();
    }
}

TEST(DefaultsValue, JsonNumbersBecomeNumberObjectsAndBoolsStayBools) {
    std::string err;
    auto v = Value::fromJsonText(R"({"i": 3, "r": 1.5, "w": 20.0, "b": true, "n": null,
                                     "u": 18446744073709551615, "a": [false, "x"]})",
                                 &err);
    ASSERT_TRUE(v) << err;
    using K = Value::Kind;
    EXPECT_EQ(v->find("i")->kind(), K::Number);
    EXPECT_EQ(v->find("i")->looseInteger(), 3);
    EXPECT_EQ(v->find("r")->kind(), K::Number);
    EXPECT_EQ(v->find("r")->asInteger(), nullopt); // a JSON integer field must be integral
    EXPECT_EQ(v->find("r")->looseInteger(), 1);    // number objects truncate
    EXPECT_EQ(v->find("w")->asInteger(), 20);
    EXPECT_EQ(v->find("b")->kind(), K::Bool);
    EXPECT_FALSE(v->find("b")->isNumber());
    EXPECT_TRUE(v->find("n")->isNull());
    EXPECT_EQ(v->find("u")->kind(), K::Number);
    EXPECT_EQ(v->find("u")->asInteger(), nullopt);

    auto back = Value::fromJsonText(v->toJsonText());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *v);
    EXPECT_EQ(Value(ValueArray{true, 1}).toJsonText(), "[true,1]");
    EXPECT_EQ(platform::toJson(Value(kNaN)), nlohmann::json());

    EXPECT_FALSE(Value::fromJsonText("{\"a\": ", &err));
    EXPECT_FALSE(err.empty());
}

TEST(DefaultsValue, BinaryPlistRoundTripKeepsEveryKind) {
    const Value original(ValueDict{
        {"bool", false},
        {"neg", -5},
        {"min", std::numeric_limits<int64_t>::min()},
        {"big", int64_t(1) << 40},
        {"real", 0.1},
        {"text", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"data", Value::data(std::string("\0\xFF\x01", 3))},
        {"date", Value::date(1'780'000'000.25)},
        {"list", ValueArray{1, "two", ValueArray{}, ValueDict{}}},
        {"dict", ValueDict{{"nested", ValueDict{{"x", 2.5}}}}},
    });
    const std::string bytes = platform::plist::encodeBinary(original);
    ASSERT_EQ(bytes.rfind("bplist00", 0), 0u);
    std::string err;
    auto back = platform::plist::decode(bytes, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(*back, original) << back->describe();
    // Numbers come back as number objects, bools as bools.
    EXPECT_EQ(back->find("neg")->kind(), Value::Kind::Number);
    EXPECT_EQ(back->find("real")->kind(), Value::Kind::Number);
    EXPECT_EQ(back->find("bool")->kind(), Value::Kind::Bool);
    EXPECT_EQ(back->find("date")->kind(), Value::Kind::Date);
}

TEST(DefaultsValue, PlistLeavesOutNullsAndReadsXml) {
    auto back = platform::plist::decode(
        platform::plist::encodeBinary(Value(ValueDict{{"gone", Value()}, {"list", ValueArray{Value(), 1}}})));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(ValueDict{{"list", ValueArray{1}}}));

    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>NSStatusItem Preferred Position Item-0</key><real>214</real>
  <key>Count</key><integer>-3</integer>
  <key>On</key><true/>
  <key>Name</key><string>A &amp; B</string>
</dict>
</plist>
)";
    auto v = platform::plist::decode(xml);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->find("NSStatusItem Preferred Position Item-0")->asInteger(), 214);
    EXPECT_EQ(v->find("Count")->asInteger(), -3);
    EXPECT_EQ(v->find("On")->asBool(), true);
    EXPECT_EQ(v->find("Name")->asString(), "A & B");
    // The XML writer produces something the reader accepts.
    EXPECT_EQ(platform::plist::decode(platform::plist::encodeXml(*v)), v);

    std::string err;
    EXPECT_FALSE(platform::plist::decode("{\"json\": true}", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(platform::plist::decode("", &err));
    EXPECT_FALSE(platform::plist::decode("bplist00 truncated", &err));
}
