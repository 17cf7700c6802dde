#include "platform/signing/Digest.hpp"

#include <gtest/gtest.h>

namespace {

using namespace platform::digest;

TEST(Digest, PublishedVectors) {
    // FIPS 180-2's "abc" and the empty message.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // RFC 4231 test case 2.
    EXPECT_EQ(hex(hmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Digest, StreamingMatchesOneShot) {
    Sha256 h;
    h.update("a");
    h.update("");
    h.update("bc");
    EXPECT_EQ(hex(h.finish()), sha256Hex("abc"));
}

TEST(Digest, Base64urlBothWays) {
    struct Case {
        std::string bytes, encoded;
    };
    const Case cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}, {std::string("\0\x01", 2), "AAE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64url(c.bytes), c.encoded) << c.encoded;
        EXPECT_EQ(fromBase64url(c.encoded), c.bytes) << c.encoded;
    }
    const std::string all = randomBytes(257);
    ASSERT_EQ(all.size(), 257u);
    EXPECT_EQ(fromBase64url(base64url(all)), all);
    EXPECT_EQ(fromBase64url("Zm8="), "fo"); // padding is tolerated on the way in
}

TEST(Digest, RefusesWhatIsNotItsAlphabet) {
    for (const char* bad : {"Z", "Zm9v+A", "Zm9v/A", "Zm 9v", "Zm9v!"}) EXPECT_FALSE(fromBase64url(bad)) << bad;
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v-A==", "Zm=v"}) EXPECT_FALSE(fromBase64(bad)) << bad;
    EXPECT_EQ(fromBase64("Zm9vYg=="), "foob");
    EXPECT_EQ(base64("foob"), "Zm9vYg==");
}

} // namespace
