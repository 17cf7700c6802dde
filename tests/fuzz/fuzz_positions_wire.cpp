// The by-name read's wire format ("domain<TAB>name<TAB>value" lines from a
// child run): what parses is a finite number with fields free of tabs and
// line breaks, and every finite number goes over the wire and back unchanged.
#include <cmath>
#include <cstring>

#include "Orvelline/restore/BarPositions.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() {}
std::vector<std::string> seeds() {
    return {"com.getdropbox.dropbox\tItem-0\t930.0\ncom.apple.controlcenter\tWiFi\t1.5e2\n",
            "a\tb\tnan\na\tc\t-inf\n\n\t\t\na\tb\t1e999\nx\ty\t0x10\r\n"};
}
std::vector<std::string> dictionary() { return {"\t", "\n", "\r", ".0", "e308", "nan", "inf", "-", "+", " "}; }
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace bp = orv::BarPositions;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const auto& p : bp::parseWire(input)) {
        orvfuzz::require(std::isfinite(p.value), "a value that is not a finite number was parsed", input);
        for (const std::string* field : {&p.domain, &p.name})
            orvfuzz::require(field->find_first_of("\t\n") == std::string::npos, "a field holds a tab or a line break",
                             input);
    }
    if (size >= sizeof(double)) {
        double v = 0;
        std::memcpy(&v, data, sizeof v);
        if (std::isfinite(v)) {
            const auto back = bp::parseWire("d\tn\t" + bp::wireNumber(v) + "\n");
            orvfuzz::require(back.size() == 1 && back[0].value == v, "a number did not survive the wire", input);
        }
    }
    return 0;
}
