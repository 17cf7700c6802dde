#pragma once
// Cluster guesses: for apps the catalogue does not know, one word asked of
// the Mac's on-device language model, remembered per app in
// "cluster-guesses.json". Only the eleven cluster words are ever believed.
// Main thread.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/profiles/BarClusters.hpp"

namespace orv::ClusterGuesses {

// The instructions every model session gets.
extern const char* const instructions;
// At most this many questions per pass; later passes go on with the rest.
inline constexpr size_t perPass = 12;
// Labels are cut to this many characters before they are asked about.
inline constexpr size_t labelLimit = 80;

std::string path();
// Empty when the file is missing or not an object; pairs whose value is not a
// cluster word are dropped.
std::map<std::string, BarCluster> load();
std::map<std::string, BarCluster> decode(const std::string& text);
// Compact, sorted keys, atomic; failures are ignored.
void store(const std::map<std::string, BarCluster>& guesses);
// The first piece of letters, lower-cased, that is a cluster word.
std::optional<BarCluster> parse(std::string_view answer);
// The entries still to ask about: neither own readouts nor bundle-less, not
// guessed yet, unknown to the catalogue, and one per app.
std::vector<BarEntry> unsorted(const std::vector<BarEntry>& entries, const std::map<std::string, BarCluster>& known);
// Asks about up to `perPass` unsorted apps, one after the other, stores what
// named a cluster, and calls `then` with that count on the main loop (at once
// with 0 when nothing is to be asked or the system is older than macOS 26).
void sortUnknown(const std::vector<BarEntry>& entries, std::function<void(int sorted)> then);

} // namespace orv::ClusterGuesses

namespace orv::ClusterModel {

// "App: <app>. Bundle id: <bundle>. Icon description: <label, cut>."
std::string prompt(const std::string& app, const std::string& bundle, const std::string& label);
// One question in a fresh session; the answer read strictly, or none when
// the model is unavailable or fails.
void ask(const std::string& app, const std::string& bundle, const std::string& label,
         std::function<void(std::optional<BarCluster>)> done);

} // namespace orv::ClusterModel
