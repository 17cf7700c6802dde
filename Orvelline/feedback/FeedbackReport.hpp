#pragma once
// One feedback report as it leaves the app: who sends it, what kind, the
// person's words and contact, the snapshot's address, a bundle of technical
// context and a fresh client-side id. Building has no side effects besides
// calling the installed hooks.
#include <optional>
#include <string>

#include "Orvelline/feedback/FeedbackIntent.hpp"
#include "platform/defaults/Value.hpp"

namespace orv::Feedback {

// The bundle's bounds: a host's diagnostics text is cut to this many bytes,
// and extras that would take the bundle past the second bound are dropped.
inline constexpr size_t kMaxDiagnosticsText = 8 * 1024;
inline constexpr size_t kMaxBundleBytes = 16 * 1024;

// The report's ten keys, ready to serialise. `screenshotError` is the
// snapshot upload's failure summary, when one failed.
platform::ValueDict reportPayload(FeedbackIntent intent, const std::string& message, const std::string& contact,
                                  const std::string& screenshotURL,
                                  const std::optional<std::string>& screenshotError);

// Compact JSON of a report; nothing when a value cannot be written as JSON.
std::optional<std::string> serializeReport(const platform::ValueDict& report);

// "testflight" for a receipt named "sandboxReceipt", "appstore" for one named
// "receipt", "unknown" otherwise or without one. Only the name counts.
std::string distributionChannel(const std::optional<std::string>& receiptAddress);
// The channel of this build: the simulated bundle carries no store receipt.
std::string distributionChannel();

// "Version 26.1 (Build 25B78)": the system version as the process reads it.
std::string operatingSystemVersionString();

} // namespace orv::Feedback
