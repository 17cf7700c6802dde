#pragma once
// One choice of a kit list or picker, and the list's decisions that need no
// drawing: which options a query leaves visible, the first highlight, the
// type-ahead buffer and the option it jumps to. Pure functions of their
// arguments. Characters are grapheme clusters compared under canonical
// equivalence; lower-casing is the full Unicode mapping of the root locale.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

template <class Value>
struct QVMenuOption {
    Value value;
    std::string label;
    std::optional<std::string> detail;
    std::optional<std::string> group;
    bool disabled = false;

    QVMenuOption(std::string label, Value value, std::optional<std::string> detail = std::nullopt,
                 std::optional<std::string> group = std::nullopt, bool disabled = false)
        : value(std::move(value)), label(std::move(label)), detail(std::move(detail)),
          group(std::move(group)), disabled(disabled) {}
    const Value& id() const { return value; }
};

// Text operations the rules share.
namespace QVText {
// Full lower-case mapping (root locale), then canonical composition.
std::string lower(std::string_view s);
// Full upper-case mapping (root locale).
std::string upper(std::string_view s);
// The character is a letter or a number.
bool isLetterOrNumber(std::string_view character);
// Without the spaces (Unicode space separators) and tabs at both ends.
std::string_view trimSpaces(std::string_view s);
// Grapheme clusters in order.
std::vector<std::string> graphemes(std::string_view s);
// Both already lower-cased (so composed): a plain substring / prefix test;
// a prefix must end on a character boundary of `text`.
bool contains(std::string_view text, std::string_view needle);
bool hasPrefix(std::string_view text, std::string_view prefix);
} // namespace QVText

namespace QVMenuRules {

// The start of time for the type-ahead clock (seconds since 1970).
constexpr double distantPast = -62135769600.0;

// The trimmed, lower-cased query the list filters with.
inline std::string normalizedQuery(std::string_view query) { return QVText::lower(QVText::trimSpaces(query)); }

// Options whose label or detail holds the query (already normalised).
template <class Value>
std::vector<QVMenuOption<Value>> visibleNormalized(const std::vector<QVMenuOption<Value>>& options,
                                                   const std::string& q) {
    if (q.empty()) return options;
    std::vector<QVMenuOption<Value>> out;
    for (const auto& o : options)
        if (QVText::contains(QVText::lower(o.label), q) ||
            (o.detail && QVText::contains(QVText::lower(*o.detail), q)))
            out.push_back(o);
    return out;
}

template <class Value>
std::vector<QVMenuOption<Value>> visible(const std::vector<QVMenuOption<Value>>& options, std::string_view query) {
    return visibleNormalized(options, normalizedQuery(query));
}

template <class Value>
std::optional<Value> firstHighlight(const std::vector<QVMenuOption<Value>>& options,
                                    const std::optional<Value>& selection) {
    const QVMenuOption<Value>* first = nullptr;
    for (const auto& o : options) {
        if (o.disabled) continue;
        if (!first) first = &o;
        if (selection && o.value == *selection) return selection;
    }
    if (first) return first->value;
    return std::nullopt;
}

// `character` is one typed character; times are seconds.
std::string typeAheadBuffer(const std::string& buffer, std::string_view character, double lastAt, double now);

// The needle of a buffer and whether it is a single character.
struct TypeAheadNeedle {
    std::string text;
    bool single = false;
};
TypeAheadNeedle typeAheadNeedle(const std::string& buffer);

template <class Value>
std::optional<Value> typeAheadMatch(const std::vector<QVMenuOption<Value>>& options, const std::string& buffer,
                                    const std::optional<Value>& highlighted) {
    if (buffer.empty()) return std::nullopt;
    const TypeAheadNeedle needle = typeAheadNeedle(buffer);
    long h = -1;
    if (highlighted)
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i].value == *highlighted) {
                h = long(i);
                break;
            }
    if (needle.single) h += 1;
    const long n = long(options.size());
    h = std::max(0L, std::min(h, n));
    for (long k = 0; k < n; ++k) {
        const auto& o = options[size_t((h + k) % n)];
        if (QVText::hasPrefix(QVText::lower(o.label), needle.text)) return o.value;
    }
    return std::nullopt;
}

} // namespace QVMenuRules

} // namespace orv
