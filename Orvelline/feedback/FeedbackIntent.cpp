#include "Orvelline/feedback/FeedbackIntent.hpp"

namespace orv {
namespace {

struct Texts {
    std::string_view raw, label, shortLabel, icon, prompt, noun;
};

const Texts& texts(FeedbackIntent intent) {
    static const Texts kTexts[] = {
        {"idea", "Share an idea", "Idea", "lightbulb.fill", "What would make this better for you?", "idea"},
        {"bug", "Report a bug", "Bug", "ladybug.fill", "What went wrong? What did you expect to happen instead?",
         "report"},
        {"praise", "Send feedback", "Feedback", "text.bubble.fill", "What's on your mind? We read every word.",
         "feedback"},
    };
    return kTexts[static_cast<int>(intent)];
}

} // namespace

const std::array<FeedbackIntent, 3>& allIntents() {
    static const std::array<FeedbackIntent, 3> kAll{FeedbackIntent::idea, FeedbackIntent::bug, FeedbackIntent::praise};
    return kAll;
}

std::string_view rawValue(FeedbackIntent intent) { return texts(intent).raw; }

std::optional<FeedbackIntent> feedbackIntent(std::string_view raw) {
    for (FeedbackIntent i : allIntents())
        if (rawValue(i) == raw) return i;
    return std::nullopt;
}

std::string_view label(FeedbackIntent intent) { return texts(intent).label; }
std::string_view shortLabel(FeedbackIntent intent) { return texts(intent).shortLabel; }
std::string_view icon(FeedbackIntent intent) { return texts(intent).icon; }
std::string_view prompt(FeedbackIntent intent) { return texts(intent).prompt; }
std::string_view noun(FeedbackIntent intent) { return texts(intent).noun; }

} // namespace orv
