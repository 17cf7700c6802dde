#include "platform/jsonio/JsonReader.hpp"

namespace platform::jsonio {
namespace {

// The deepest nesting of arrays and objects in `text`, counted outside
// strings and stopping once past `limit`, so that a hostile file is refused
// before it is parsed.
int nesting(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if ((c == ']' || c == '}') && depth > 0) --depth;
    }
    return deepest;
}

} // namespace

Result<json> parseJson(std::string_view text) {
    Result<json> out;
    if (text.size() > kMaxJsonBytes) {
        out.error = "larger than " + std::to_string(kMaxJsonBytes >> 20) + " MB";
        return out;
    }
    if (nesting(text, kMaxJsonDepth) > kMaxJsonDepth) {
        out.error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return out;
    }
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        out.error = "not valid JSON";
        return out;
    }
    out.value = std::move(j);
    return out;
}

json parseBounded(std::string_view text, std::string* why) {
    auto parsed = parseJson(text);
    if (parsed) return std::move(*parsed.value);
    if (why) *why = parsed.error;
    return json(json::value_t::discarded);
}

} // namespace platform::jsonio
