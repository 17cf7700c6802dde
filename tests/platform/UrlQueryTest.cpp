// Query items read back and relative addresses resolved, as the sign-in
// return and a redirect's Location are read.
#include <gtest/gtest.h>

#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"

namespace {

using platform::net::queryItems;
using platform::net::resolved;

TEST(UrlQuery, ItemsAreDecodedInOrderWithPlusAsASpace) {
    struct Row {
        const char* query;
        const char* name;
        std::optional<std::string> value;
    };
    const Row rows[] = {
        {"a=x%20y", "a", "x y"},
        {"a=x+y", "a", "x y"},
        {"a=%2B", "a", "+"},
        {"a=%26b%3Dc", "a", "&b=c"},
        {"a=x/y", "a", "x/y"},
        {"a=%C3%A9t%C3%A9", "a", "\xC3\xA9t\xC3\xA9"},
        {"a=%G1", "a", std::nullopt}, // a bad escape: no value
        {"a=%4", "a", std::nullopt},
        {"a", "a", std::nullopt},
        {"a=", "a", ""},
        {"my+name=1", "my name", "1"},
    };
    for (const Row& r : rows) {
        const auto items = queryItems(r.query);
        ASSERT_EQ(items.size(), 1u) << r.query;
        EXPECT_EQ(items[0].name, r.name) << r.query;
        EXPECT_EQ(items[0].value, r.value) << r.query;
    }
    const auto many = queryItems("state=S1&&code=c&state=S2");
    ASSERT_EQ(many.size(), 3u);
    EXPECT_EQ(many[0].value, "S1");
    EXPECT_EQ(many[1].name, "code");
    EXPECT_EQ(many[2].value, "S2");
}

TEST(UrlQuery, RelativeAddressesResolveAgainstTheBase) {
    const std::string base = "https://accounts.zentrova.com/native/authorize?app=x";
    struct Row {
        const char* reference;
        const char* expected;
    };
    const Row rows[] = {
        {"/login?a=1", "https://accounts.zentrova.com/login?a=1"},
        {"login", "https://accounts.zentrova.com/native/login"},
        {"../login", "https://accounts.zentrova.com/login"},
        {"../../../x/./y/../z", "https://accounts.zentrova.com/x/z"},
        {"?only", "https://accounts.zentrova.com/native/authorize?only"},
        {"", "https://accounts.zentrova.com/native/authorize?app=x"},
        {"#f", "https://accounts.zentrova.com/native/authorize?app=x#f"},
        {"//evil.example/x", "https://evil.example/x"},
        {"//127.0.0.1:8080", "https://127.0.0.1:8080"},
        {"http://127.0.0.1:5/zentrova-auth?s=1", "http://127.0.0.1:5/zentrova-auth?s=1"},
        {"orvelline://auth?x", "orvelline://auth?x"},
    };
    for (const Row& r : rows) EXPECT_EQ(resolved(base, r.reference), std::string(r.expected)) << r.reference;
    EXPECT_FALSE(resolved("not absolute", "/x"));
    EXPECT_EQ(resolved("https://h", "x"), "https://h/x");
}

} // namespace

namespace {

TEST(UrlEncoding, EachFormKeepsWhatMayStandThere) {
    using namespace platform::net;
    EXPECT_EQ(queryAllowedEncoded("Orvelline support (v9.0 (900))"), "Orvelline%20support%20(v9.0%20(900))");
    EXPECT_EQ(queryAllowedEncoded("a=b&c/d?e#f é"), "a=b&c/d?e%23f%20%C3%A9");
    EXPECT_EQ(pathSegmentEncoded("a/b?c d"), "a%2Fb%3Fc%20d");
    EXPECT_EQ(queryEncoded("(a b)"), "%28a%20b%29");
    EXPECT_EQ(queryString({{"subject", "a b&c"}, {"x y", ""}}), "subject=a%20b%26c&x%20y=");
    for (const std::string text : {"a b&c=d", "é/ü?#", ""}) {
        const auto back = queryValue("v=" + queryEncoded(text), "v");
        EXPECT_EQ(back, text);
    }
}

} // namespace
