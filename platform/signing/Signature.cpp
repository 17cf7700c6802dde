#include "platform/signing/Signature.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/signing/Digest.hpp"

namespace platform::signing {

namespace {

using json = nlohmann::json;

const char* const kSignatureFile = "Contents/_CodeSignature/fake.json";
const char* const kSigningTag = "simmac-codesign-1\n";
constexpr size_t kMaxManifestFiles = 200000;

std::string hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::optional<std::string> unhex(const std::string& s) {
    if (s.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < s.size(); i += 2) {
        auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int hi = v(s[i]), lo = v(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
    }
    return out;
}

// Every file and link of the bundle outside _CodeSignature, by its path
// relative to the bundle; links by their target text. False when the walk
// could not be finished.
bool walk(const std::string& root, const std::string& rel, json& manifest, std::string* error) {
    const std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        if (error) *error = "cannot read " + dir;
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string r = rel.empty() ? name : rel + "/" + name;
        if (r == "Contents/_CodeSignature") continue;
        const std::string path = root + "/" + r;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (error) *error = "cannot read " + path;
            return false;
        }
        if (manifest.size() > kMaxManifestFiles) {
            if (error) *error = "the bundle holds too many files";
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            auto target = linkTarget(path);
            if (!target) {
                if (error) *error = "cannot read the link " + path;
                return false;
            }
            manifest[r] = "symlink:" + *target;
        } else if (S_ISDIR(st.st_mode)) {
            if (!walk(root, r, manifest, error)) return false;
        } else if (S_ISREG(st.st_mode)) {
            auto digest = sha256OfFile(path);
            if (!digest) {
                if (error) *error = "cannot read " + path;
                return false;
            }
            manifest[r] = *digest;
        } else {
            if (error) *error = path + " is not a file, folder or link";
            return false;
        }
    }
    return true;
}

std::string trustFolder() { return fs::join(fs::simmacRoot(), "trust"); }
std::string keyPath() { return fs::join(trustFolder(), "authority.pem"); }

using Key = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

Key loadKey() {
    Key none(nullptr, EVP_PKEY_free);
    auto pem = fs::readOwnFile(keyPath(), 64 * 1024);
    if (!pem.ok()) return none;
    BIO* bio = BIO_new_mem_buf(pem.bytes.data(), int(pem.bytes.size()));
    if (!bio) return none;
    EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return Key(k, EVP_PKEY_free);
}

// The authority's key, made on first use.
Key authorityKey(std::string* error) {
    if (Key k = loadKey()) return k;
    if (!fs::makePrivateDir(fs::simmacRoot(), error) || !fs::makePrivateDir(trustFolder(), error))
        return Key(nullptr, EVP_PKEY_free);
    fs::FileLock lock(keyPath());
    if (Key k = loadKey()) return k; // another process made it meanwhile
    EVP_PKEY* made = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool ok = ctx && EVP_PKEY_keygen_init(ctx) > 0 && EVP_PKEY_keygen(ctx, &made) > 0;
    EVP_PKEY_CTX_free(ctx);
    Key k(made, EVP_PKEY_free);
    if (!ok) {
        if (error) *error = "the signing authority's key could not be made";
        return Key(nullptr, EVP_PKEY_free);
    }
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, k.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, size_t(n));
    BIO_free(bio);
    if (!fs::writeOwnFile(keyPath(), pem)) {
        if (error) *error = "the signing authority's key could not be stored in " + trustFolder();
        return Key(nullptr, EVP_PKEY_free);
    }
    return k;
}

std::string canonical(const json& file) {
    json c = json::object();
    for (const char* k : {"identifier", "team", "notarized", "entitlements", "manifest"})
        c[k] = file.contains(k) ? file[k] : json(nullptr);
    return kSigningTag + c.dump();
}

std::optional<std::string> infoIdentifier(const std::string& bundle) {
    auto bytes = fs::readFile(bundle + "/Contents/Info.plist");
    if (!bytes) return std::nullopt;
    auto root = plist::decode(*bytes);
    if (!root) return std::nullopt;
    const Value* id = root->find("CFBundleIdentifier");
    return id ? id->asString() : std::nullopt;
}

std::optional<json> readSignatureFile(const std::string& bundle) {
    auto bytes = fs::readFile(fs::join(bundle, kSignatureFile));
    if (!bytes || bytes->size() > fs::kMaxStateFileBytes) return std::nullopt;
    json j = json::parse(*bytes, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    return j;
}

} // namespace

std::optional<std::string> linkTarget(const std::string& path) {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0 || size_t(n) >= buf.size()) return std::nullopt;
    buf.resize(size_t(n));
    return buf;
}

std::string sha256Hex(std::string_view bytes) { return digest::sha256Hex(bytes); }

std::optional<std::string> sha256OfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    digest::Sha256 hasher;
    char buf[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        hasher.update(std::string_view(buf, size_t(n)));
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return digest::hex(hasher.finish());
}

bool sign(const std::string& bundle, const SignOptions& options, std::string* error) {
    if (!fs::isDirectory(bundle)) {
        if (error) *error = bundle + " is not a bundle folder";
        return false;
    }
    json file = json::object();
    const auto old = readSignatureFile(bundle);
    file["entitlements"] = old && old->contains("entitlements") ? (*old)["entitlements"] : json::object();
    std::string identifier;
    if (options.identifier) identifier = *options.identifier;
    else if (old && old->contains("identifier") && (*old)["identifier"].is_string()) identifier = (*old)["identifier"];
    else identifier = infoIdentifier(bundle).value_or(fs::baseName(bundle));
    file["identifier"] = identifier;
    file["team"] = options.adHoc ? json(nullptr) : json(options.team);
    file["notarized"] = !options.adHoc && options.notarize;
    json manifest = json::object();
    if (!walk(bundle, "", manifest, error)) return false;
    file["manifest"] = manifest;
    if (!options.adHoc) {
        Key key = authorityKey(error);
        if (!key) return false;
        const std::string message = canonical(file);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned char sig[64];
        size_t len = sizeof sig;
        const bool ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) > 0 &&
                        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size()) > 0;
        EVP_MD_CTX_free(ctx);
        if (!ok) {
            if (error) *error = "the signing authority could not sign";
            return false;
        }
        file["signature"] = hex(sig, len);
    }
    const std::string folder = fs::join(bundle, "Contents/_CodeSignature");
    if (!fs::makeDirs(folder, 0755)) {
        if (error) *error = "cannot make " + folder;
        return false;
    }
    if (auto w = fs::writeAtomic(fs::join(bundle, kSignatureFile), file.dump(2) + "\n", 0644,
                                 fs::Durability::ReplacedOnly);
        !w) {
        if (error) *error = w.error;
        return false;
    }
    return true;
}

std::optional<std::string> bundleIdentifier(const std::string& bundle) { return infoIdentifier(bundle); }

std::optional<std::string> teamIdentifier(const std::string& bundle) {
    if (!readSignatureFile(bundle)) return std::nullopt;
    const Verdict v = verify(bundle);
    return v.valid && v.team ? *v.team : std::string();
}

namespace {

// The authority's signature over the file's canonical form, when it has one.
// False with a reason when it is there and does not verify.
bool authorityVerifies(const json& file, Verdict& v) {
    if (!file.contains("signature")) return true;
    const json& s = file.at("signature");
    auto sig = s.is_string() ? unhex(s.get<std::string>()) : std::nullopt;
    Key key = loadKey();
    if (!sig || !key) {
        v.reason = "the signature's authority is not known on this Mac";
        return false;
    }
    const std::string message = canonical(file);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.get()) > 0 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        v.reason = "the signature does not verify";
        return false;
    }
    v.authoritySigned = true;
    return true;
}

void readClaims(const json& file, Verdict& v) {
    const auto team = file.find("team");
    if (team != file.end() && team->is_string() && !team->get<std::string>().empty())
        v.team = team->get<std::string>();
    const auto notarized = file.find("notarized");
    v.notarized = v.authoritySigned && notarized != file.end() && notarized->is_boolean() && notarized->get<bool>();
}

} // namespace

std::optional<std::string> signedTeam(const std::string& bundle) {
    auto file = readSignatureFile(bundle);
    if (!file) return std::nullopt;
    Verdict v;
    if (!(*file)["manifest"].is_object() || !authorityVerifies(*file, v)) return std::string();
    readClaims(*file, v);
    return v.team.value_or("");
}

Verdict verify(const std::string& bundle) {
    Verdict v;
    v.identifier = infoIdentifier(bundle).value_or("");
    auto file = readSignatureFile(bundle);
    if (!file) {
        v.reason = "code object is not signed at all";
        return v;
    }
    if (file->contains("identifier") && (*file)["identifier"].is_string()) v.identifier = (*file)["identifier"];
    const json& recorded = (*file)["manifest"];
    if (!recorded.is_object()) {
        v.reason = "the signature holds no manifest";
        return v;
    }
    json actual = json::object();
    std::string error;
    if (!walk(bundle, "", actual, &error)) {
        v.reason = error;
        return v;
    }
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        auto found = actual.find(it.key());
        if (found == actual.end()) {
            v.reason = "file missing: " + it.key();
            return v;
        }
        if (*found != it.value()) {
            v.reason = "file modified: " + it.key();
            return v;
        }
    }
    for (auto it = actual.begin(); it != actual.end(); ++it)
        if (!recorded.contains(it.key())) {
            v.reason = "file added: " + it.key();
            return v;
        }
    if (!authorityVerifies(*file, v)) return v;
    v.valid = true;
    readClaims(*file, v);
    return v;
}

} // namespace platform::signing
