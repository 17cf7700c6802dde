#include "platform/model/LanguageModel.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace platform::model {
namespace {

using nlohmann::json;

constexpr size_t kLogLength = 50;
constexpr double kMaxLatency = 600;

struct ModelState {
    Script script;
    std::vector<Question> asked;
};

bool validLatency(double s) { return std::isfinite(s) && s >= 0 && s <= kMaxLatency; }

simstate::Parsed<ModelState> parse(const std::string& text) {
    simstate::Parsed<ModelState> out;
    auto fail = [&](std::string why) {
        out.error = std::move(why);
        return out;
    };
    std::string unread;
    const json j = platform::jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return fail(unread);
    if (!j.is_object()) return fail("not a JSON object");
    ModelState s;
    if (j.contains("available")) {
        if (!j["available"].is_boolean()) return fail("available: expected true or false");
        s.script.available = j["available"].get<bool>();
    }
    if (j.contains("latency")) {
        if (!j["latency"].is_number() || !validLatency(j["latency"].get<double>()))
            return fail("latency: expected seconds from 0 to 600");
        s.script.latency = j["latency"].get<double>();
    }
    if (j.contains("table")) {
        if (!j["table"].is_array()) return fail("table: expected a list");
        for (size_t i = 0; i < j["table"].size(); ++i) {
            const json& e = j["table"][i];
            const std::string at = "table[" + std::to_string(i) + "]";
            if (!e.is_object() || !e.contains("prompt") || !e["prompt"].is_string())
                return fail(at + ": expected {\"prompt\": text, \"answer\": text or null}");
            Entry entry{e["prompt"].get<std::string>(), std::nullopt};
            if (e.contains("answer") && !e["answer"].is_null()) {
                if (!e["answer"].is_string()) return fail(at + ".answer: expected text or null");
                entry.answer = e["answer"].get<std::string>();
            }
            s.script.table.push_back(std::move(entry));
        }
    }
    if (j.contains("otherwise") && !j["otherwise"].is_null()) {
        if (!j["otherwise"].is_string()) return fail("otherwise: expected text or null");
        s.script.otherwise = j["otherwise"].get<std::string>();
    }
    if (j.contains("asked") && j["asked"].is_array())
        for (const json& q : j["asked"]) {
            if (!q.is_object() || !q.contains("prompt") || !q["prompt"].is_string()) continue;
            Question question;
            question.prompt = q["prompt"].get<std::string>();
            if (q.contains("time") && q["time"].is_number()) question.time = q["time"].get<double>();
            if (q.contains("instructions") && q["instructions"].is_string())
                question.instructions = q["instructions"].get<std::string>();
            s.asked.push_back(std::move(question));
        }
    out.value = std::move(s);
    return out;
}

std::string serialize(const ModelState& s) {
    json table = json::array();
    for (const Entry& e : s.script.table)
        table.push_back({{"prompt", e.prompt}, {"answer", e.answer ? json(*e.answer) : json(nullptr)}});
    json asked = json::array();
    for (const Question& q : s.asked)
        asked.push_back({{"time", q.time}, {"prompt", q.prompt}, {"instructions", q.instructions}});
    json j{{"available", s.script.available}, {"latency", s.script.latency}, {"table", table}, {"asked", asked}};
    j["otherwise"] = s.script.otherwise ? json(*s.script.otherwise) : json(nullptr);
    return j.dump(1);
}

ModelState fresh() { return {}; }

simstate::StateFile<ModelState>& file() {
    // Never destroyed: threads may still read it while the process exits.
    static auto* f = new simstate::StateFile<ModelState>("model.json", parse, serialize, fresh);
    return *f;
}

std::optional<std::string> answerFor(const Script& s, const std::string& prompt) {
    if (!s.available) return std::nullopt;
    for (const Entry& e : s.table)
        if (e.prompt == prompt) return e.answer;
    return s.otherwise;
}

} // namespace

bool isAvailable() {
    auto s = file().read();
    return s && s->script.available;
}

void respond(const std::string& instructions, const std::string& prompt, Reply reply) {
    assertMain();
    const Script s = script();
    std::optional<std::string> answer = answerFor(s, prompt);
    (void)file().mutate([&](ModelState& st) {
        st.asked.push_back({Clock::wall(), prompt, instructions.substr(0, instructions.find('\n'))});
        if (st.asked.size() > kLogLength) st.asked.erase(st.asked.begin(), st.asked.end() - long(kLogLength));
        return true;
    });
    MainLoop::postAfter(s.available ? s.latency : 0,
                        [reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
}

Script script() {
    auto s = file().read();
    return s ? s->script : Script{};
}

std::vector<Question> asked() {
    auto s = file().read();
    return s ? s->asked : std::vector<Question>{};
}

bool setAvailable(bool available) {
    return file().mutate([&](ModelState& s) {
        s.script.available = available;
        return true;
    });
}

bool setLatency(double seconds) {
    if (!validLatency(seconds)) return false;
    return file().mutate([&](ModelState& s) {
        s.script.latency = seconds;
        return true;
    });
}

bool setAnswer(const std::string& prompt, const std::optional<std::string>& answer) {
    return file().mutate([&](ModelState& s) {
        for (Entry& e : s.script.table)
            if (e.prompt == prompt) {
                e.answer = answer;
                return true;
            }
        s.script.table.push_back({prompt, answer});
        return true;
    });
}

bool setOtherwise(const std::optional<std::string>& answer) {
    return file().mutate([&](ModelState& s) {
        s.script.otherwise = answer;
        return true;
    });
}

bool clearTable() {
    return file().mutate([&](ModelState& s) {
        s.script.table.clear();
        s.script.otherwise.reset();
        s.asked.clear();
        return true;
    });
}

bool reset() { return file().reset(); }

std::string lastProblem() { return file().lastProblem(); }

} // namespace platform::model
