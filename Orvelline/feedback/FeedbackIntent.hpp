#pragma once
// The kind of a feedback report, with the texts and symbol each kind shows.
#include <array>
#include <optional>
#include <string_view>

namespace orv {

enum class FeedbackIntent { idea, bug, praise };

// idea, bug, praise: the order every list of kinds shows them in.
const std::array<FeedbackIntent, 3>& allIntents();

// "idea", "bug" or "praise"; also the intent's id.
std::string_view rawValue(FeedbackIntent intent);
// Exactly one of the three raw values (case-sensitive); nothing otherwise.
std::optional<FeedbackIntent> feedbackIntent(std::string_view raw);

std::string_view label(FeedbackIntent intent);
std::string_view shortLabel(FeedbackIntent intent);
std::string_view icon(FeedbackIntent intent); // a system symbol name
std::string_view prompt(FeedbackIntent intent); // the message's placeholder
std::string_view noun(FeedbackIntent intent);

} // namespace orv
