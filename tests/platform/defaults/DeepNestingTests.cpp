// Property lists and JSON nested far deeper than any real file: refused as
// damaged rather than exhausting the stack.
#include <gtest/gtest.h>

#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/fs/Fs.hpp"

namespace fs = platform::fs;
using platform::Value;
using platform::defaults::DomainFile;

namespace {

constexpr int kHostileDepth = 20000;

std::string deepXml(int depth) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>\n";
}

// A binary property list of `depth` arrays, each holding the next.
std::string deepBinary(int depth) {
    std::string s = "bplist00";
    std::vector<uint32_t> offsets;
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(uint32_t(s.size()));
        if (i + 1 < depth) {
            s += char(0xA1);
            s += char((i + 1) >> 8);
            s += char((i + 1) & 0xFF);
        } else {
            s += char(0xA0);
        }
    }
    const uint64_t table = s.size();
    for (uint32_t o : offsets)
        for (int b = 3; b >= 0; --b) s += char((o >> (8 * b)) & 0xFF);
    s += std::string(6, '\0');
    s += char(4); // offset size
    s += char(2); // reference size
    auto be64 = [&](uint64_t v) {
        for (int b = 7; b >= 0; --b) s += char((v >> (8 * b)) & 0xFF);
    };
    be64(uint64_t(depth));
    be64(0);
    be64(table);
    return s;
}

std::string deepJson(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

} // namespace

TEST(DeepNesting, ParsersRefuseHostileDepthAndKeepOrdinaryDepth) {
    for (const auto& [label, bytes] : {std::pair{"xml", deepXml(kHostileDepth)},
                                       std::pair{"binary", deepBinary(kHostileDepth)}}) {
        std::string why;
        EXPECT_FALSE(platform::plist::decode(bytes, &why)) << label;
        EXPECT_NE(why.find("deeper than 512"), std::string::npos) << label << ": " << why;
    }
    std::string why;
    EXPECT_FALSE(Value::fromJsonText(deepJson(kHostileDepth), &why));
    EXPECT_NE(why.find("deeper than 512"), std::string::npos) << why;

    // Control: nesting a real file might have still reads.
    EXPECT_TRUE(platform::plist::decode(deepXml(100)));
    EXPECT_TRUE(platform::plist::decode(deepBinary(100)));
    EXPECT_TRUE(Value::fromJsonText(deepJson(100)));
}

TEST(DeepNesting, ADeepPreferencesFileIsMovedAsideAndReadAsEmpty) {
    const std::string path = fs::home() + "/Library/Preferences/app.zentrova.deep.plist";
    ASSERT_TRUE(fs::writeAtomic(path, deepXml(kHostileDepth)));
    DomainFile file(path);
    EXPECT_TRUE(file.read().empty());
    EXPECT_FALSE(fs::exists(path));
    bool kept = false;
    for (const auto& name : fs::listNames(fs::dirName(path)))
        kept |= name.rfind("app.zentrova.deep.plist.damaged-", 0) == 0;
    EXPECT_TRUE(kept);
    EXPECT_NE(file.lastError().find("deeper than 512"), std::string::npos) << file.lastError();
}

// Text with a NUL character inside, as a dictionary key or a value: read or
// refused with a sentence, never a stop of the whole process.
TEST(HostilePlist, TextWithANulInsideIsRefusedOrKept) {
    // A dictionary {"a\0b": 1} and an array ["x\0y"], each as a binary list.
    auto binary = [](std::vector<std::string> objects) {
        std::string s = "bplist00";
        std::vector<uint8_t> offsets;
        for (auto& o : objects) {
            offsets.push_back(uint8_t(s.size()));
            s += o;
        }
        const size_t table = s.size();
        for (uint8_t o : offsets) s += char(o);
        s += std::string(6, '\0');
        s += char(1); // offset size
        s += char(1); // reference size
        for (uint64_t v : {uint64_t(objects.size()), uint64_t(0), uint64_t(table)})
            for (int b = 7; b >= 0; --b) s += char((v >> (8 * b)) & 0xFF);
        return s;
    };
    const std::string dict = binary({std::string("\xD1\x01\x02", 3), std::string("\x53" "a\0b", 4), "\x10\x01"});
    const std::string array = binary({std::string("\xA1\x01", 2), std::string("\x53" "x\0y", 4)});
    for (const auto& bytes : {dict, array}) {
        std::string why;
        auto v = platform::plist::decode(bytes, &why);
        EXPECT_TRUE(v || !why.empty());
    }
    std::string why;
    EXPECT_FALSE(platform::plist::decode(dict, &why));
    EXPECT_EQ(why, "it holds text with a NUL character");

    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a&#0;b</key>"
                            "<string>c&#0;d</string></dict></plist>\n";
    auto v = platform::plist::decode(xml, &why);
    EXPECT_TRUE(v || !why.empty());
}

// A key or text that is not UTF-8: whatever is read can be written back and
// read again, so the next write never turns a readable domain into one that
// is moved aside; what cannot be is refused on reading with a sentence.
TEST(HostilePlist, TextThatIsNotUtf8IsReadBackOrRefused) {
    auto binaryDict = [](const std::string& key, const std::string& value) {
        // {key: value}, both as one-byte-per-character strings.
        std::string s = "bplist00";
        std::vector<uint8_t> offsets{uint8_t(s.size())};
        s += std::string("\xD1\x01\x02", 3);
        offsets.push_back(uint8_t(s.size()));
        s += char(0x50 | key.size());
        s += key;
        offsets.push_back(uint8_t(s.size()));
        s += char(0x50 | value.size());
        s += value;
        const size_t table = s.size();
        for (uint8_t o : offsets) s += char(o);
        s += std::string(6, '\0');
        s += char(1);
        s += char(1);
        for (uint64_t v : {uint64_t(3), uint64_t(0), uint64_t(table)})
            for (int b = 7; b >= 0; --b) s += char((v >> (8 * b)) & 0xFF);
        return s;
    };
    const std::string xmlKey = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k\xff\xfe</key>"
                               "<string>v</string></dict></plist>\n";
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"binary key", binaryDict("k\xff", "v")},
        {"binary text", binaryDict("k", "v\xc3")},
        {"xml key", xmlKey},
    };
    const std::string path = fs::home() + "/Library/Preferences/app.zentrova.text.plist";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string why;
        auto v = platform::plist::decode(c.bytes, &why);
        if (v) {
            std::string again;
            EXPECT_TRUE(platform::plist::decode(platform::plist::encodeBinary(*v), &again)) << again;
        } else {
            EXPECT_EQ(why, "it holds a key or text that is not UTF-8");
        }

        // In a preferences file: a write after reading never leaves a file
        // the next reader moves aside.
        ASSERT_TRUE(fs::writeAtomic(path, c.bytes));
        {
            DomainFile file(path);
            (void)file.read();
            if (fs::exists(path)) {
                ASSERT_TRUE(file.write({{"added", Value(true)}}));
            }
        }
        if (fs::exists(path)) {
            DomainFile next(path);
            EXPECT_EQ(next.value("added"), Value(true)) << next.lastError();
            EXPECT_TRUE(fs::exists(path)) << next.lastError();
        }
        for (const auto& name : fs::listNames(fs::dirName(path))) fs::removeFile(fs::join(fs::dirName(path), name));
    }
}
