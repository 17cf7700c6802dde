#include "platform/signing/Digest.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/random.h>

namespace platform::digest {

std::string sha256(std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), n);
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Sha256::State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr); }
Sha256::~Sha256() = default;

void Sha256::update(std::string_view piece) { EVP_DigestUpdate(state_->ctx, piece.data(), piece.size()); }

std::string Sha256::finish() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(state_->ctx, out, &n) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), n);
}

std::string hmacSha256(std::string_view key, std::string_view text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), mac, &n))
        return {};
    return std::string(reinterpret_cast<const char*>(mac), n);
}

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n < 0 ? 0 : n));
    return out;
}

namespace {
bool base64Alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
} // namespace

std::optional<std::string> fromBase64(std::string_view text) {
    // Whole quads, the alphabet, and at most two '=' at the very end; the
    // decoder alone would also take blanks and padding in the middle.
    if (text.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    for (size_t i = 0; i + pad < text.size(); ++i)
        if (!base64Alphabet(text[i])) return std::nullopt;
    if (text.empty()) return std::string();
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0 || size_t(n) < pad) return std::nullopt;
    out.resize(size_t(n) - pad);
    return out;
}

std::string base64url(std::string_view bytes) {
    std::string out = base64(bytes);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

std::optional<std::string> fromBase64url(std::string_view text) {
    std::string plain(text);
    while (!plain.empty() && plain.back() == '=') plain.pop_back();
    for (char c : plain)
        if (c == '+' || c == '/') return std::nullopt;
    for (char& c : plain) c = c == '-' ? '+' : c == '_' ? '/' : c;
    if (plain.size() % 4 == 1) return std::nullopt;
    plain.append((4 - plain.size() % 4) % 4, '=');
    return fromBase64(plain);
}

std::string randomBytes(size_t n) {
    std::string r(n, '\0');
    auto* out = reinterpret_cast<unsigned char*>(r.data());
    if (n == 0 || RAND_bytes(out, int(n)) == 1) return r;
    // The kernel's source when the library's fails.
    size_t got = 0;
    while (got < n) {
        const ssize_t k = ::getrandom(out + got, n - got, 0);
        if (k <= 0) return {};
        got += size_t(k);
    }
    return r;
}

} // namespace platform::digest
