#include "Orvelline/layoutsync/RealizeRetrySelfTest.hpp"

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"

namespace orv::LayoutSync::RelaunchWait {

bool selfTest(const std::function<void(const std::string&)>& out, const std::string& timingMiss) {
    // The process's own table is kept aside and put back whatever happens.
    Table kept;
    std::swap(kept, refused());
    CheckList checks(out, "  ");
    note("a", 100, "Drovik and Orvelline are not on the same bar; nothing was moved. It will take its place at "
                   "that app's next launch.");
    const bool waits = checks.check("a row refused for another bar strip waits while its app keeps the same process",
                                    waiting("a", 100));
    const bool relaunched = checks.check("the same row is tried again once its app relaunches (new process id)",
                                         !waiting("a", 101));
    checks.check("an app whose process cannot be read is tried, never silently skipped", !waiting("a", std::nullopt));
    note("b", 200, timingMiss);
    const bool timing = checks.check(
        "control: a drag that did not land is a timing miss and is retried (this check can fail)", !waiting("b", 200));
    clear("a");
    const bool forgotten = checks.check("a row that later lands is forgotten", !waiting("a", 100));
    const bool passed = waits && relaunched && timing && forgotten && checks.failures() == 0;
    out(passed ? "REALIZE RETRY SELFTEST PASSED" : "REALIZE RETRY SELFTEST FAILED");
    std::swap(kept, refused());
    return passed;
}

} // namespace orv::LayoutSync::RelaunchWait
