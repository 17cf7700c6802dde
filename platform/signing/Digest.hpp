#pragma once
// The one place the platform and the product hash, sign with a shared key,
// encode in base64url and draw random bytes; OpenSSL stays behind the source.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::digest {

// SHA-256 of `bytes`: 32 raw bytes.
std::string sha256(std::string_view bytes);
// Lower-case hexadecimal of any bytes.
std::string hex(std::string_view bytes);
// SHA-256 as 64 lower-case hexadecimal digits.
inline std::string sha256Hex(std::string_view bytes) { return hex(sha256(bytes)); }

// SHA-256 over pieces given one at a time.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view piece);
    // The 32 raw bytes; the hasher is spent after it.
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// HMAC-SHA256 of `text` under `key`: 32 raw bytes.
std::string hmacSha256(std::string_view key, std::string_view text);

// base64url without padding.
std::string base64url(std::string_view bytes);
// Reads base64url with or without padding; absent for anything else.
std::optional<std::string> fromBase64url(std::string_view text);
// Standard base64 with its padding, both ways.
std::string base64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

// `n` bytes from the system's random source (the kernel's when the
// library's fails); empty when both fail.
std::string randomBytes(size_t n);

} // namespace platform::digest
