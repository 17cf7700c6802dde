// XML property lists (preferences, other apps' plists, Info.plist).
#include "tests/fuzz/PlistFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    return {samplePlistValueXml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a</key><array><integer>"
            "-1</integer><real>1e308</real><string>&lt;x&gt;</string><data>AAEC</data><date>2026-01-01T00:00:00Z"
            "</date><true/></array></dict></plist>\n"};
}
std::vector<std::string> dictionary() {
    return {"<dict>", "</dict>", "<array>", "</array>", "<key>", "</key>", "<string>", "</string>", "<integer>",
            "</integer>", "<real>", "</real>", "<data>", "</data>", "<date>", "</date>", "<true/>", "<false/>",
            "<array/>", "<dict/>", "&amp;", "&#x0;", "<!--", "-->", "<![CDATA[", "]]>", "<plist version=\"1.0\">"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvfuzz::checkPlist(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
