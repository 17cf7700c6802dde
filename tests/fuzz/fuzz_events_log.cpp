// events.log as found on disk: appended to (capped, a damaged log moved
// aside and said so) and dumped by the command line.
#include <cctype>

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/runloop/Queue.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {"2026-01-01 1:00:00 am  icons.hide  3 items\n2026-01-01 1:00:01 am  stage.closed\n",
            "2026-01-01 1:00:00 am  cut.sh", "\n\n\n", std::string("\x89PNG\r\n\x1a\n\0\0", 10)};
}
std::vector<std::string> dictionary() { return {"\n", "\r\n", "  ", " am  ", "\xff", "\xc3\xa9", "\xe2\x80", "\t"}; }
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    using orv::EventLog::path;
    const std::string input(reinterpret_cast<const char*>(data), size);
    (void)fs::writeAtomic(path(), input);
    const std::string dump = orv::EventLog::dump();
    const bool text = platform::intl::isValidUtf8(input);
    if (!text) orvfuzz::require(dump.find("could not be read") != std::string::npos, "a damaged log dumped as fine", input);
    const char* ws = " \t\n\r\v\f";
    if (const size_t b = input.find_first_not_of(ws); text && b != std::string::npos) {
        const std::string trimmed = input.substr(b, input.find_last_not_of(ws) - b + 1);
        orvfuzz::require(dump == trimmed, "the dump is not the log as it is", input);
    }

    orv::EventLog::record("fuzz.event", "last");
    orv::EventLog::q().sync([] {});
    const std::string after = fs::readFile(path()).value_or("");
    orvfuzz::require(platform::intl::isValidUtf8(after), "the log is not text after an append", input);
    const size_t nl = after.size() >= 2 ? after.rfind('\n', after.size() - 2) : std::string::npos;
    const std::string last = after.empty() ? "" : after.substr(nl == std::string::npos ? 0 : nl + 1);
    orvfuzz::require(last.size() > 19 && std::isdigit(static_cast<unsigned char>(last[0])) &&
                         last.compare(last.size() - 19, 19, "  fuzz.event  last\n") == 0,
                     "the new event is not a whole last line of its own", input);
    const auto copies = orvfuzz::takeDamagedCopies("events.log");
    if (!text) {
        orvfuzz::require(copies.size() == 1 && copies[0] == input, "a damaged log was not kept aside whole", input);
        orvfuzz::require(after.find("log.damaged") != std::string::npos, "a damaged log was kept aside silently", input);
    }
    fs::removeFile(path());
    return 0;
}
