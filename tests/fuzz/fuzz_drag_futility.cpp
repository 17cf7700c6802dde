// drag-futility.json, the apps whose items did not move when dragged: read as
// any run reads it and kept aside by the writer when refused.
#include <set>

#include "Orvelline/restore/ItemDrag.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() { return {R"(["com.a.b","com.c.d"])", "[]"}; }
std::vector<std::string> dictionary() { return {"\"com.a.b\"", ",", "[", "]", "{", "}", "\"\\ud800\"", "null"}; }
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // What the file must hold to be taken: a list of identifiers.
    const auto tree = platform::simstate::parseJson(input);
    std::set<std::string> expected;
    bool list = tree.value && tree.value->is_array();
    if (list)
        for (const auto& e : *tree.value) {
            list = list && e.is_string();
            if (e.is_string()) expected.insert(e.get<std::string>());
        }
    ItemDrag::resetFutileForTests();
    orvfuzz::checkOwnFile(
        ItemDrag::futileStore(), input, list,
        [&] {
            orvfuzz::require(ItemDrag::loadFutile() == (list ? expected : std::set<std::string>{}),
                             "the list was read otherwise", input);
        },
        [] { ItemDrag::saveFutile(); });
    ItemDrag::resetFutileForTests();
    return 0;
}
