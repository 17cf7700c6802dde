// The reference-rate file as a server answered it: anything read holds a
// dated, well-formed table with the euro at 1 and only positive, finite
// rates, so every conversion through it is a number.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "Orvelline/panels/Currency.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() {}
std::vector<std::string> seeds() {
    return {orv::CurrencySelfTest::fixture,
            "<Cube time='2026-08-04'><Cube currency='USD'/><Cube currency='JPY' rate='170.28'/></Cube>",
            "<Cube time='2026-08-04'><Cube currency='USD'> rate='1.1'<Cube currency='nok' rate='1e308'"};
}
std::vector<std::string> dictionary() {
    return {"<Cube ", "time='", "currency='", "rate='", "'/>", ">", "'", "2026-08-04", "USD", "eur", "1e309",
            "-1", "nan", "inf", "0x1p3", "1.1515"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto rates = ECB::parse(input);
    if (!rates) return 0;
    orvfuzz::require(rates->date.size() == 10, "a date that is not 10 characters", input);
    orvfuzz::require(rates->rates.count("EUR") && rates->rates.at("EUR") == 1, "no euro at 1", input);
    for (const auto& [code, rate] : rates->rates) {
        orvfuzz::require(code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
                             return std::isupper(static_cast<unsigned char>(c));
                         }),
                         "a code that is not three capital letters", input);
        orvfuzz::require(std::isfinite(rate) && rate > 0, "a rate that is not a positive number", input);
        const auto there = ECB::convert(1, "EUR", code, rates->rates);
        orvfuzz::require(there && std::isfinite(*there), "a conversion that is not a number", input);
    }
    return 0;
}
