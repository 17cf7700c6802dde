#pragma once
// Failure record batches at the simulated account service: POST
// /api/app/struggle with an account token it issued for a live session. State
// in $ORV_SIMMAC/services/accounts.zentrova.com/records.json under its lock;
// what is kept of a batch is its summary, never a token.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpClient.hpp"

namespace platform::net::accountservice {

inline constexpr const char* kRecordsPath = "/api/app/struggle";
inline constexpr size_t kMaxRecordsBody = 256 * 1024;
// The newest batches kept.
inline constexpr size_t kMaxRecordBatches = 1000;

// 401 for a token that is not a live account token; 413 over 256 KB; 400 for
// anything but a JSON object with "schema" "zentrova.struggle.v1" and a UUID
// "upload_id"; else 200 {"ok":true}, a known "upload_id" storing nothing.
HttpResult recordsAnswer(const HttpRequest& request);

// The stored batches, oldest first (simmac account records, tests).
struct RecordBatch {
    double time = 0;
    std::string email, uploadID;
    size_t events = 0;
    std::vector<std::string> steps;
    std::optional<std::string> bundleID;
};
std::vector<RecordBatch> recordBatches();

} // namespace platform::net::accountservice
