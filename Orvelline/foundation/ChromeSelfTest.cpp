#include "Orvelline/foundation/ChromeSelfTest.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "Orvelline/foundation/ChromeHost.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::ChromeSelfTest {

double luminance(const Chrome::RGB& c) { return platform::relativeLuminance({c.r, c.g, c.b, 1}); }

double ratio(const Chrome::RGB& fg, const Chrome::RGB& bg) {
    return platform::contrastRatio({fg.r, fg.g, fg.b, 1}, {bg.r, bg.g, bg.b, 1});
}

namespace {

constexpr double kFloor = 4.5;

std::string format(const char* pattern, double a, double b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

} // namespace

const std::vector<PairCheck>& shippedPairs() {
    static const std::vector<PairCheck> pairs = {
        {"ink on surface", Chrome::inkT, Chrome::surfaceT},
        {"ink on card", Chrome::inkT, Chrome::cardT},
        {"ink on card2", Chrome::inkT, Chrome::card2T},
        {"ink on bg", Chrome::inkT, Chrome::bgT},
        {"muted on surface", Chrome::mutedT, Chrome::surfaceT},
        {"muted on card", Chrome::mutedT, Chrome::cardT},
        {"muted on card2", Chrome::mutedT, Chrome::card2T},
        {"muted on bg", Chrome::mutedT, Chrome::bgT},
        {"gold on surface", Chrome::goldT, Chrome::surfaceT},
        {"gold on card", Chrome::goldT, Chrome::cardT},
        {"goldBright on surface", Chrome::goldBrightT, Chrome::surfaceT},
        {"goldFooter on bg", Chrome::goldFooterT, Chrome::bgT},
    };
    return pairs;
}

int run() { return run(shippedPairs()); }

int run(const std::vector<PairCheck>& pairs) {
    platform::assertMain("ChromeSelfTest::run");
    int failures = 0;
    auto check = [&](bool ok, const std::string& text) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", text.c_str());
        if (!ok) ++failures;
    };

    double neg = ratio({0.533, 0.533, 0.533}, {0.467, 0.467, 0.467});
    check(neg < kFloor, format("negative control: a gray-on-gray pair FAILS the floor (%.2f:1)", neg));

    for (const auto& p : pairs) {
        double dark = ratio(p.foreground.dark, p.background.dark);
        double light = ratio(p.foreground.light, p.background.light);
        check(dark >= kFloor && light >= kFloor,
              std::string(p.label) + format(" meets AA in both themes (dark %.2f:1, light %.2f:1)", dark, light));
    }

    const double wide = 300;
    check(Chrome::clampCaret(0, wide) == 31, "caret clamps clear of the left corner");
    check(Chrome::clampCaret(290, wide) == wide - 31, "caret clamps clear of the right corner");
    check(Chrome::clampCaret(150, wide) == 150, "an interior caret is left where it points");
    check(Chrome::clampCaret(10, 50) == 25 && Chrome::clampCaret(10, 62) == 31,
          "a panel too narrow to clamp centers the caret");

    auto host = std::make_shared<ChromeHost>(platform::Rect{0, 0, 560, 400});
    check(host->bandHeight() == 0, "no caret, no band");
    host->setCaretX(280);
    check(host->bandHeight() == 13, "an anchored panel reserves the 13pt arrow band");

    if (failures == 0) std::printf("\nALL CHECKS PASSED\n");
    else std::printf("\n%d FAILURE(S)\n", failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace orv::ChromeSelfTest
