// drag-futility.json, the apps whose items did not move when dragged (with
// when each was proven, or an older plain list): read as any run reads it,
// proofs past their lifetime forgotten, and kept aside by the writer when
// refused.
#include <cmath>
#include <set>

#include "Orvelline/restore/ItemDrag.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() { return {R"(["com.a.b","com.c.d"])", "[]", R"({"com.a.b":1.9e9,"com.c.d":0})"}; }
std::vector<std::string> dictionary() {
    return {"\"com.a.b\"", ",", ":", "[", "]", "{", "}", "\"\\ud800\"", "null", "1e999", "2e9"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // What the file must hold to be taken: a list of identifiers, or each
    // identifier with the finite moment it was proven (only recent ones count).
    const auto tree = platform::jsonio::parseJson(input);
    std::set<std::string> expected;
    bool list = tree.value && (tree.value->is_array() || tree.value->is_object());
    const double now = platform::Clock::wall();
    if (list && tree.value->is_array())
        for (const auto& e : *tree.value) {
            list = list && e.is_string();
            if (e.is_string()) expected.insert(e.get<std::string>());
        }
    else if (list)
        for (const auto& [bundle, at] : tree.value->items()) {
            list = list && at.is_number() && std::isfinite(at.get<double>());
            if (list && now - at.get<double>() < ItemDrag::futileLifetime) expected.insert(bundle);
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
