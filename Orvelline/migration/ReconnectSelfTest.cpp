// "--reconnect-selftest": the reconnect wizard's exact rules, checked without
// touching the device record or the screen.
#include <cmath>
#include <cstdio>

#include "Orvelline/migration/DeviceMove.hpp"
#include "Orvelline/migration/ReconnectRules.hpp"

namespace orv::QVDeviceMove {

namespace {

struct ReconnectChecks {
    int failed = 0;
    void check(const std::string& label, bool ok) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", label.c_str());
        if (!ok) ++failed;
    }
};

QVBitmapRep reconnectFixture(int yellow, int red, int bits = 8, bool planar = false) {
    QVBitmapRep rep;
    rep.width = 100;
    rep.height = (yellow + red) / 100 + 2;
    rep.bitsPerSample = bits;
    rep.planar = planar;
    rep.samplesPerPixel = 4;
    rep.bytesPerRow = rep.width * 4;
    rep.data.assign(size_t(rep.bytesPerRow) * size_t(rep.height), 0);
    for (int i = 0; i < yellow + red; ++i) {
        uint8_t* p = rep.data.data() + size_t(i) * 4;
        p[0] = 255, p[1] = i < yellow ? 204 : 56, p[2] = i < yellow ? 0 : 60, p[3] = 255;
    }
    return rep;
}

bool sameColour(const platform::Color& a, const platform::Color& b) {
    const auto x = a.srgbComponents(), y = b.srgbComponents();
    return x && y && std::abs(x->r - y->r) < 1e-9 && std::abs(x->g - y->g) < 1e-9 && std::abs(x->b - y->b) < 1e-9;
}

} // namespace

bool selftest() {
    ReconnectChecks c;
    const std::string id = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    const std::string fp = fingerprint(id, "orvelline");
    bool hex = fp.size() == 24;
    for (char ch : fp) hex = hex && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'));
    c.check("fingerprint: 24 lower-case hexadecimal characters", hex);
    c.check("fingerprint: the same inputs give the same text", fingerprint(id, "orvelline") == fp);
    c.check("fingerprint: another slug gives another text (decoy)", fingerprint(id, "orvelline.layout") != fp);
    c.check("fingerprint: another Mac gives another text (decoy)",
            fingerprint("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FA", "orvelline") != fp);
    // The stored records of every Mac depend on this value: the tag is frozen.
    c.check("fingerprint: the frozen tag gives the known value", fp == "b3005c8a761316624f25524a");

    const Record record{fp, "Test User\u2019s MacBook Pro", 1797465600, {{"permission-accessibility", "Allowed"}}};
    const std::string text = encode(record);
    c.check("record: encodes and decodes to an equal record", decode(text) == record);
    c.check("record: the date is ISO 8601", text.find("\"lastSeen\": \"2026-12-17T00:00:00Z\"") != std::string::npos);
    c.check("record: keys sorted, pretty-printed",
            text.find("\"deviceName\"") < text.find("\"fingerprint\"") &&
                text.find("\"lastConnected\"") < text.find("\"lastSeen\"") && text.find("\n  ") != std::string::npos);
    c.check("record: the four keys and no other",
            codingKey("fingerprint") && codingKey("deviceName") && codingKey("lastSeen") && codingKey("lastConnected") &&
                !codingKey("lastseen") && !codingKey("name"));
    c.check("record: an unknown key is refused (decoy)",
            !decode(R"({"fingerprint":"x","lastSeen":"2026-12-17T00:00:00Z","lastConnected":{},"extra":1})"));
    c.check("record: a bad date is refused (decoy)",
            !decode(R"({"fingerprint":"x","lastSeen":"yesterday","lastConnected":{}})"));
    Record other = record;
    other.deviceName.reset();
    c.check("equality: an absent name differs from a present one", !(other == record));
    c.check("equality: results compare case and name",
            Result::moved("A") == Result::moved("A") && !(Result::moved("A") == Result::moved(std::nullopt)) &&
                !(Result::firstRun() == Result::sameDevice()));
    c.check("equality: statuses compare their labels",
            QVReconnectStatus::connected("a") == QVReconnectStatus::connected("a") &&
                !(QVReconnectStatus::connected("a") == QVReconnectStatus::connected("b")) &&
                !(QVReconnectStatus::needsAction() == QVReconnectStatus::needsAction("a")) &&
                QVReconnectStatus::checking() == QVReconnectStatus::checking());
    c.check("equality: launch triggers compare their payload",
            QVReconnectTrigger::launch(true, false, 1.0) == QVReconnectTrigger::launch(true, false, 1.0) &&
                !(QVReconnectTrigger::launch(true, false, 1.0) == QVReconnectTrigger::launch(true, false, 3.0)) &&
                !(QVReconnectTrigger::closed() == QVReconnectTrigger::wokeRowsRead()));

    using P = QVReconnectPage;
    using T = QVReconnectTrigger;
    using A = QVReconnectAction;
    struct Row {
        const char* label;
        P page;
        T trigger;
        bool all;
        P page2;
        A action;
    };
    const Row table[] = {
        {"none, launch asked 1.5 s ago: shown with focus", P::none, T::launch(true, false, 1.5), false, P::shown, A::show(true)},
        {"checking, launch asked 2 s ago: shown without focus", P::checking, T::launch(false, true, 2.0), false, P::shown,
         A::show(false)},
        {"checking, launch not quiet and active: shown with focus", P::checking, T::launch(false, true, std::nullopt),
         false, P::shown, A::show(true)},
        {"checking, launch quiet: held", P::checking, T::launch(true, true, std::nullopt), false, P::held, A::hold()},
        {"none, launch not active: held", P::none, T::launch(false, false, std::nullopt), false, P::held, A::hold()},
        {"checking, app active: notes the ask", P::checking, T::appBecameActive(), false, P::checking, A::noteAsk()},
        {"checking, menu opened: notes the ask", P::checking, T::personOpenedMenu(), true, P::checking, A::noteAsk()},
        {"held, menu opened, all connected: closes out", P::held, T::personOpenedMenu(), true, P::closed, A::closeOut()},
        {"held, app active, one missing: shown with focus", P::held, T::appBecameActive(), false, P::shown, A::show(true)},
        {"shown, rows read, all connected: closes out", P::shown, T::wokeRowsRead(), true, P::closed, A::closeOut()},
        {"shown, rows read, one missing: stays", P::shown, T::wokeRowsRead(), false, P::shown, A::nothing()},
        {"none, closed: closed", P::none, T::closed(), false, P::closed, A::nothing()},
        {"shown, launch: unchanged (decoy)", P::shown, T::launch(false, true, 0.0), false, P::shown, A::nothing()},
        {"held, rows read: unchanged (decoy)", P::held, T::wokeRowsRead(), true, P::held, A::nothing()},
    };
    for (const auto& row : table) {
        const auto [page, action] = reconnectNext(row.page, row.trigger, row.all);
        c.check(std::string("page order: ") + row.label, page == row.page2 && action == row.action);
    }

    namespace K = QVReconnectContrast;
    c.check("label: a dark fill gets white", sameColour(K::label(platform::Color::srgb(0.2, 0.2, 0.2), false),
                                                        platform::Color::whiteColor()));
    c.check("label: a mid-grey gets the ink",
            sameColour(K::label(platform::Color::srgb(0.6, 0.6, 0.6), false), K::ink()));
    c.check("label: a fill neither reaches 4.5:1 on gets black",
            sameColour(K::label(platform::Color::srgb(0.48, 0.48, 0.48), false), platform::Color::black()));
    c.check("label: a colour without sRGB gets white and 0",
            sameColour(K::label(platform::Color::pattern(), false), platform::Color::whiteColor()) &&
                K::achieved(platform::Color::pattern(), false) == 0);

    c.check("placeholder: 500 yellow and 100 red count 600",
            QVReconnectView::placeholderPixels(reconnectFixture(500, 100)) == 600);
    c.check("placeholder: 499 yellow with 1,000 red give 0 (decoy)",
            QVReconnectView::placeholderPixels(reconnectFixture(499, 1000)) == 0);
    c.check("placeholder: 16-bit and planar are not measured",
            !QVReconnectView::placeholderPixels(reconnectFixture(500, 100, 16)) &&
                !QVReconnectView::placeholderPixels(reconnectFixture(500, 100, 8, true)));

    const auto merged = mergeLastConnected({{"account", "Signed in as a@example.com"}, {"permission-screen", "Allowed"}},
                                           {{"account", "Signed in as b@example.com"}});
    c.check("record merge: the new label wins, the others stay",
            merged.size() == 2 && merged.at("account") == "Signed in as b@example.com" &&
                merged.at("permission-screen") == "Allowed");

    if (c.failed) std::printf("reconnect selftest: %d FAIL\n", c.failed);
    else std::printf("reconnect selftest: PASS\n");
    std::fflush(stdout);
    return c.failed == 0;
}

} // namespace orv::QVDeviceMove
