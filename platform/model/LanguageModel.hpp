#pragma once
// The Mac's default on-device language model ($ORV_SIMMAC/model.json). Absent
// by default, as on a Mac without one; a person or a test makes it answer
// from a table of prompts, with a latency. Every question is logged.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::model {

// Whether the default model reports itself available.
bool isAvailable();

// One question in a fresh session with the given instructions. The reply
// comes on the main loop after the scripted latency: the answer's text, or
// absent when the model failed (it is unavailable, or the table says so).
// Main thread.
using Reply = std::function<void(std::optional<std::string> text)>;
void respond(const std::string& instructions, const std::string& prompt, Reply reply);

struct Entry {
    std::string prompt;
    std::optional<std::string> answer; // absent: generation fails
};

struct Script {
    bool available = false;
    double latency = 0; // seconds
    std::vector<Entry> table;
    // The answer to a prompt the table does not list; absent: generation fails.
    std::optional<std::string> otherwise;
};

struct Question {
    double time = 0; // wall seconds
    std::string prompt;
    std::string instructions; // the first line only
};

Script script();
std::vector<Question> asked(); // oldest first, the last 50

// Scripting (simmac, tests).
bool setAvailable(bool available);
bool setLatency(double seconds); // finite, 0 to 600
bool setAnswer(const std::string& prompt, const std::optional<std::string>& answer);
bool setOtherwise(const std::optional<std::string>& answer);
bool clearTable(); // the table, the otherwise answer and the log
bool reset();
std::string lastProblem();

} // namespace platform::model
