#pragma once
// Sentences and the rules the parser must read from them: one table for the
// unit tests and the rules self test.
#include <vector>

namespace orv {

struct RuleParseCase {
    const char* sentence;
    // The rule in the rules-file form, or null when the sentence is refused.
    const char* expected;
};

const std::vector<RuleParseCase>& ruleParseCases();

} // namespace orv
