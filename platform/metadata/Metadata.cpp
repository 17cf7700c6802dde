#include "platform/metadata/Metadata.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/jsonio/JsonReader.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::metadata {

namespace {

using nlohmann::json;

struct Stored {
    uint64_t serial = 0;
    Item item;
};

struct Index {
    uint64_t lastSerial = 0;
    std::vector<Stored> items; // oldest first
};

// Bounds on what one item may hold, so a hand-edited file costs little.
constexpr size_t kMaxTypes = 32;
constexpr size_t kMaxText = 4096;

simstate::Parsed<Index> parseIndex(const std::string& text) {
    simstate::Parsed<Index> out;
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) {
        out.error = unread;
        return out;
    }
    if (!j.is_object()) {
        out.error = "not a JSON object";
        return out;
    }
    Index ix;
    if (j.contains("lastSerial")) {
        if (!j["lastSerial"].is_number_unsigned()) {
            out.error = "lastSerial: expected a whole number";
            return out;
        }
        ix.lastSerial = j["lastSerial"].get<uint64_t>();
    }
    if (j.contains("items")) {
        if (!j["items"].is_array()) {
            out.error = "items: expected a list";
            return out;
        }
        size_t n = 0;
        for (const json& e : j["items"]) {
            const std::string at = "items[" + std::to_string(n++) + "]";
            if (!e.is_object() || !e.contains("serial") || !e["serial"].is_number_unsigned()) {
                out.error = at + ": expected an object with a serial";
                return out;
            }
            Stored s;
            s.serial = e["serial"].get<uint64_t>();
            s.item.screenCapture = e.value("screenCapture", false);
            if (e.contains("contentTypes")) {
                if (!e["contentTypes"].is_array() || e["contentTypes"].size() > kMaxTypes) {
                    out.error = at + ".contentTypes: expected a short list of texts";
                    return out;
                }
                std::vector<std::string> types;
                for (const json& t : e["contentTypes"]) {
                    if (!t.is_string() || t.get_ref<const std::string&>().size() > kMaxText) {
                        out.error = at + ".contentTypes: expected texts";
                        return out;
                    }
                    types.push_back(t.get<std::string>());
                }
                s.item.contentTypes = std::move(types);
            }
            if (e.contains("path")) {
                if (!e["path"].is_string() || e["path"].get_ref<const std::string&>().size() > kMaxText) {
                    out.error = at + ".path: expected a text";
                    return out;
                }
                s.item.path = e["path"].get<std::string>();
            }
            if (e.contains("created")) {
                if (!e["created"].is_number()) {
                    out.error = at + ".created: expected seconds";
                    return out;
                }
                s.item.created = e["created"].get<double>();
            }
            ix.lastSerial = std::max(ix.lastSerial, s.serial);
            ix.items.push_back(std::move(s));
        }
    }
    out.value = std::move(ix);
    return out;
}

std::string serializeIndex(const Index& ix) {
    json items = json::array();
    for (const auto& s : ix.items) {
        json e = {{"serial", s.serial}, {"screenCapture", s.item.screenCapture}};
        if (s.item.contentTypes) e["contentTypes"] = *s.item.contentTypes;
        if (s.item.path) e["path"] = *s.item.path;
        if (s.item.created) e["created"] = *s.item.created;
        items.push_back(std::move(e));
    }
    return json{{"lastSerial", ix.lastSerial}, {"items", std::move(items)}}.dump(1);
}

simstate::StateFile<Index>& indexFile() {
    // Never destroyed: threads may still read it while the process exits.
    static auto* f = new simstate::StateFile<Index>("metadata.json", parseIndex, serializeIndex, [] { return Index{}; });
    return *f;
}

uint64_t lastSerial() {
    auto ix = indexFile().read();
    return ix ? ix->lastSerial : 0;
}

} // namespace

struct ScreenCaptureQuery::State {
    double createdAfter = 0;
    double batching = 0.3;
    Handler handler;
    uint64_t readUpTo = 0;
    std::optional<TimerId> pending;
    ObserverToken token;

    void noticed();
    void readAdded();
};

namespace {

// The live queries of this process (main thread).
std::set<ScreenCaptureQuery::State*>& live() {
    static auto* s = new std::set<ScreenCaptureQuery::State*>();
    return *s;
}

} // namespace

void ScreenCaptureQuery::State::noticed() {
    // Batching: one read per interval, however many notices came.
    if (pending && MainLoop::isPending(*pending)) return;
    pending = MainLoop::schedule(batching, false, [this] {
        pending.reset();
        readAdded();
    });
}

void ScreenCaptureQuery::State::readAdded() {
    auto ix = indexFile().read();
    if (!ix) return;
    std::vector<Item> added;
    uint64_t upTo = readUpTo;
    for (const auto& s : ix->items) {
        if (s.serial <= readUpTo) continue;
        upTo = std::max(upTo, s.serial);
        if (!s.item.screenCapture) continue;
        if (s.item.created && *s.item.created <= createdAfter) continue;
        added.push_back(s.item);
    }
    // A file put back by hand with smaller serials starts the count again.
    readUpTo = ix->lastSerial < readUpTo ? ix->lastSerial : upTo;
    if (!added.empty() && handler) handler(added);
}

ScreenCaptureQuery::ScreenCaptureQuery(double createdAfter, double batchingSeconds, Handler handler)
    : state_(std::make_shared<State>()) {
    assertMain("ScreenCaptureQuery");
    state_->createdAfter = createdAfter;
    state_->batching = batchingSeconds;
    state_->handler = std::move(handler);
    state_->readUpTo = lastSerial();
    State* raw = state_.get();
    state_->token = DistributedNotificationCenter::defaultCenter().addObserver(
        kAddedWire, [raw](const Notification&) {
            if (live().count(raw)) raw->noticed();
        });
    live().insert(raw);
}

ScreenCaptureQuery::~ScreenCaptureQuery() {
    live().erase(state_.get());
    DistributedNotificationCenter::defaultCenter().removeObserver(state_->token);
    if (state_->pending) MainLoop::cancel(*state_->pending);
}

size_t ScreenCaptureQuery::liveCount() { return live().size(); }

Result<uint64_t> addItem(const Item& item) {
    uint64_t serial = 0;
    const bool stored = indexFile().mutate([&](Index& ix) {
        serial = ++ix.lastSerial;
        ix.items.push_back({serial, item});
        if (ix.items.size() > kMaxItems)
            ix.items.erase(ix.items.begin(), ix.items.begin() + long(ix.items.size() - kMaxItems));
        return true;
    });
    if (!stored) return Result<uint64_t>::failure(indexFile().lastProblem());
    (void)DistributedNotificationCenter::defaultCenter().post(kAddedWire);
    return Result<uint64_t>::success(serial);
}

std::vector<Item> items() {
    std::vector<Item> out;
    if (auto ix = indexFile().read())
        for (const auto& s : ix->items) out.push_back(s.item);
    return out;
}

bool clear() { return indexFile().reset(); }

namespace testing {
void announceAdded() {
    for (auto* q : std::vector<ScreenCaptureQuery::State*>(live().begin(), live().end())) q->noticed();
}
void forgetCache() { indexFile().forget(); }
} // namespace testing

} // namespace platform::metadata
