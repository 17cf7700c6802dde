#include "platform/net/AccountRecordsHost.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/jsonio/JsonReader.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/AccountServiceShare.hpp"
#include "platform/net/BuiltInHosts.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::net::accountservice {
namespace {

using nlohmann::json;

struct Batches {
    std::vector<RecordBatch> rows;
};

// 8-4-4-4-12 hexadecimal digits, either case.
bool isUuidText(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t k = 0; k < s.size(); ++k) {
        const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? s[k] != '-' : !std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
    }
    return true;
}

simstate::Parsed<Batches> parseBatches(const std::string& text) {
    using P = simstate::Parsed<Batches>;
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return P::failure(unread);
    if (!j.is_object()) return P::failure("expected an object");
    try {
        Batches b;
        for (const json& r : j.value("batches", json::array())) {
            RecordBatch row{r.at("time").get<double>(), r.at("email").get<std::string>(),
                            r.at("uploadID").get<std::string>(), r.at("events").get<size_t>(),
                            r.at("steps").get<std::vector<std::string>>(), std::nullopt};
            if (r.contains("bundleID")) row.bundleID = r["bundleID"].get<std::string>();
            b.rows.push_back(std::move(row));
        }
        return P::success(std::move(b));
    } catch (const json::exception& e) {
        return P::failure(std::string("batches: ") + e.what());
    }
}

std::string serializeBatches(const Batches& b) {
    json rows = json::array();
    for (const auto& r : b.rows) {
        json o{{"time", r.time}, {"email", r.email}, {"uploadID", r.uploadID}, {"events", r.events}, {"steps", r.steps}};
        if (r.bundleID) o["bundleID"] = *r.bundleID;
        rows.push_back(std::move(o));
    }
    return json{{"batches", std::move(rows)}}.dump(1);
}

simstate::StateFile<Batches>& batchStore() {
    static simstate::StateFile<Batches> f(std::string("services/") + kHost + "/records.json", parseBatches,
                                          serializeBatches, [] { return Batches{}; }, {}, &serviceRoot);
    return f;
}

// The summary of a well-formed batch, or nothing.
std::optional<RecordBatch> summary(const json& body) {
    if (!body.is_object() || body.value("schema", json()) != "zentrova.struggle.v1" || !body.contains("upload_id") ||
        !body["upload_id"].is_string() || !isUuidText(body["upload_id"].get<std::string>()))
        return std::nullopt;
    RecordBatch row;
    row.uploadID = body["upload_id"].get<std::string>();
    if (body.contains("events") && body["events"].is_array()) row.events = body["events"].size();
    if (body.contains("journey") && body["journey"].is_array())
        for (const json& s : body["journey"])
            if (s.is_object() && s.contains("step") && s["step"].is_string()) row.steps.push_back(s["step"]);
    if (body.contains("bundle_id") && body["bundle_id"].is_string()) row.bundleID = body["bundle_id"].get<std::string>();
    return row;
}

} // namespace

HttpResult recordsAnswer(const HttpRequest& request) {
    if (request.method != "POST") return siminternet::jsonAnswer(404, R"({"error":"not_found"})");
    std::string refusal;
    const auto email = accountCaller(request, &refusal);
    if (!email) return siminternet::jsonAnswer(401, refusal);
    if (request.body.size() > kMaxRecordsBody) return siminternet::jsonAnswer(413, R"({"error":"too_large"})");
    auto row = summary(jsonio::parseBounded(request.body));
    if (!row) return siminternet::jsonAnswer(400, R"({"error":"bad_batch"})");
    row->email = *email;
    row->time = Clock::wall();
    if (serviceFolder().empty()) return siminternet::jsonAnswer(503, R"({"error":"unavailable"})");
    (void)batchStore().mutate([&](Batches& b) {
        const bool known = std::any_of(b.rows.begin(), b.rows.end(),
                                       [&](const RecordBatch& r) { return r.uploadID == row->uploadID; });
        if (known) return false; // the same batch again: already kept
        b.rows.push_back(*row);
        if (b.rows.size() > kMaxRecordBatches) b.rows.erase(b.rows.begin(), b.rows.end() - kMaxRecordBatches);
        return true;
    });
    return siminternet::jsonAnswer(200, R"({"ok":true})");
}

std::vector<RecordBatch> recordBatches() {
    const auto b = batchStore().read();
    return b ? b->rows : std::vector<RecordBatch>{};
}

} // namespace platform::net::accountservice
