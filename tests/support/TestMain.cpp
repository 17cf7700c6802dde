// Test main: a fresh HOME, ORV_SIMMAC and TMPDIR for every test, under one
// folder of this process that is removed when every test passed (kept for
// inspection after a failure).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/accessibility/Accessibility.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestEnv.hpp"

namespace orvtest {
std::string gScratch;
}

namespace {

// With ORV_TEST_CPU_LOG set (bench/build_cost.sh), the run adds its CPU time
// (user + system, children included) and its ctest name (ORV_TEST_NAME, else
// its test filter) to that file.
void logCpuTime() {
    const char* log = std::getenv("ORV_TEST_CPU_LOG");
    if (!log || !*log || GTEST_FLAG_GET(list_tests)) return;
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double cpu = seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
                       seconds(children.ru_stime);
    const char* name = std::getenv("ORV_TEST_NAME");
    const std::string label = name && *name ? name : GTEST_FLAG_GET(filter);
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%.2f\t%s\n", cpu, label.c_str());
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (n > 0) (void)!::write(fd, line, size_t(std::min(n, int(sizeof line) - 1)));
    ::close(fd);
}

// Each test starts on a person and a simulated Mac of its own (HOME,
// ORV_SIMMAC, TMPDIR in a fresh folder), so no test sees what another left,
// however many share the process and in whatever order.
class FreshFoldersPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit FreshFoldersPerTest(std::string root) : root_(std::move(root)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        orvtest::useFreshFolders(root_ + "/" + std::to_string(++count_));
        orvtest::forgetProcessMemories();
    }
    // The process-wide stand-ins a test may have set for who this process
    // is and when it started; what it wrote behind is in its files.
    void OnTestEnd(const ::testing::TestInfo&) override {
        platform::fs::WriteBehind::drain();
        platform::privacy::setIdentityForTests(std::nullopt);
        platform::privacy::setStartTimeForTests(std::nullopt);
    }

private:
    std::string root_;
    int count_ = 0;
};

// The platform's own: the notification centre on the test's simulated Mac,
// scripted Accessibility reads from their first entry, the app-wide drawing
// appearance a status bar host took from an earlier simulated Mac, no window
// frames remembered by autosave name.
const bool platformForgets = orvtest::forgetBeforeEachTest([] {
    static const platform::Appearance initialAppearance = platform::Appearance::applicationDefault();
    platform::DistributedNotificationCenter::reopenDefaultForTests();
    platform::ax::restartScriptsForTests();
    platform::Appearance::setApplicationDefault(initialAppearance);
    platform::ui::Window::resetFrameStore();
});

} // namespace

int main(int argc, char** argv) {
    // GLib's slice allocator keeps its blocks in magazines the leak checker
    // sees as reachable: with plain malloc, a Pango or GLib object we never
    // free is reported as the leak it is. Read at GLib's first slice.
    ::setenv("G_SLICE", "always-malloc", 0);
    // A helper process of a test keeps the test's HOME and simulated Mac.
    if (auto helped = orvtest::runHelperIfAsked()) return *helped;
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start a fresh copy of this binary rather than forking a
    // process whose threads may hold locks; the copy keeps the test's HOME.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        platform::host::setFallbackBundleIdentifier("com.zentrova.orvelline");
        platform::MainLoop::adoptCurrentThread();
        return RUN_ALL_TESTS();
    }
    std::string root = ORV_TEST_SCRATCH_ROOT;
    platform::fs::makeDirs(root, 0700);
    std::string tmpl = root + "/t.XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 125;
    orvtest::gScratch = tmpl;
    orvtest::useFreshFolders(tmpl);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFoldersPerTest(tmpl));
    // Test processes stand for the app outside its bundle.
    platform::host::setFallbackBundleIdentifier("com.zentrova.orvelline");
    platform::MainLoop::adoptCurrentThread();
    int rc = RUN_ALL_TESTS();
    logCpuTime();
    if (rc == 0) platform::fs::removeTree(tmpl);
    return rc;
}
