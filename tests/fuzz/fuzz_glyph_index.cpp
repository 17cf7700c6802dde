// glyphs/index.json: entry-by-entry decoding, and the file as the app loads
// it (a damaged index kept aside whole, never read as someone's archive).
#include "Orvelline/glyphs/GlyphArchive.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() {
    useScratchSupport();
    orv::GlyphArchive::claimLiveFolder(true);
}
std::vector<std::string> seeds() {
    return {R"({"com.a\u0001One":{"file":"com_a_One-1.png","height":22,"live":false,"template":true,"width":16}})",
            R"({"b\u0001Two":{"file":"b_Two-2.png","height":22,"template":true,"width":16},"c":{"file":"../x.png"}})",
            "{}"};
}
std::vector<std::string> dictionary() {
    return {"\"file\"", "\"width\"", "\"height\"", "\"template\"", "\"live\"", "true", "false", "\"a-1.png\"",
            "\"../a-1.png\"", "\\u0001", "1e308", "-0", "{", "}", "[", "]"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

namespace {
// The copies a damaged index was kept as, removed as they are read.
std::vector<std::string> takeKeptIndexes() {
    namespace fs = platform::fs;
    std::vector<std::string> out;
    const std::string dir = orv::GlyphArchive::dir();
    for (const auto& n : fs::listNames(dir)) {
        if (n.rfind("index.json.damaged-", 0) != 0) continue;
        out.push_back(fs::readFile(dir + "/" + n).value_or(""));
        fs::removeFile(dir + "/" + n);
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    namespace GA = orv::GlyphArchive;
    const std::string input(reinterpret_cast<const char*>(data), size);
    int skipped = 0;
    const GA::Index decoded = GA::decodeIndex(input, &skipped);
    for (const auto& [identity, entry] : decoded)
        orvfuzz::require(GA::acceptableName(entry.file), "an entry naming a file outside the folder was read", input);
    orvfuzz::require(skipped >= 0 || decoded.empty(), "an index that does not read gave entries", input);
    orvfuzz::require(GA::decodeIndex(GA::encodeIndex(decoded)) == decoded, "an index does not survive a round trip",
                     input);

    (void)fs::writeAtomic(GA::indexPath(), input);
    bool clean = true;
    const GA::Index loaded = GA::loadIndex(&clean);
    const auto kept = takeKeptIndexes();
    if (skipped < 0) {
        orvfuzz::require(loaded.empty() && !clean, "a damaged index was read", input);
        orvfuzz::require(kept.size() == 1 && kept[0] == input, "a damaged index was not kept aside whole", input);
    } else {
        orvfuzz::require(kept.empty() && loaded == decoded, "a readable index was not read as written", input);
        orvfuzz::require(clean == (skipped == 0), "a partly read index passed for whole", input);
    }
    fs::removeFile(GA::indexPath());
    return 0;
}
