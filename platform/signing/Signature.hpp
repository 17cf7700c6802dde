#pragma once
// The simulated Mac's code signatures and its signing authority.
//
// A bundle's signature is Contents/_CodeSignature/fake.json: the identifier,
// the team, whether it is notarized, the entitlements, a manifest (SHA-256 of
// every file outside _CodeSignature; a symbolic link by its target text,
// never followed) and, when the simulated Mac's authority signed it, an
// Ed25519 signature over a canonical form of all of them. The authority plays
// both the maker's signing and the notary; its key pair lives in
// $ORV_SIMMAC/trust (folder 0700, private key 0600), made on first signing,
// one per simulated Mac, never printed.
//
// Three kinds of signature: the authority's (team, maybe notarized); a local
// build's own file (a team, no authority signature: valid, not notarized);
// ad hoc (no team, no authority signature).
#include <optional>
#include <string>
#include <string_view>

namespace platform::signing {

inline constexpr const char* kMakersTeam = "R8XKQ3TNV5";

struct SignOptions {
    std::string team = kMakersTeam;
    bool notarize = false;
    std::optional<std::string> identifier; // absent: the old file's, else the Info's
    bool adHoc = false;                     // no team, not notarized, no authority signature
};

// Writes the bundle's signature (entitlements kept from the old file).
// False with `error` when it could not.
bool sign(const std::string& bundle, const SignOptions& options, std::string* error = nullptr);

struct Verdict {
    bool valid = false;   // every manifest entry matches, nothing added or removed, signature verifies
    std::string reason;   // why not, a sentence
    std::string identifier;
    std::optional<std::string> team; // only from a valid signature
    bool notarized = false;          // only from the authority's valid signature
    bool authoritySigned = false;
};

Verdict verify(const std::string& bundle);

// The team `codesign -dv` reports as TeamIdentifier: the valid signature's
// team, "" for ad hoc, no team or an invalid signature ("not set"), absent
// when the bundle has no readable signature file.
std::optional<std::string> teamIdentifier(const std::string& bundle);
// The team a running program's signature names, as the system reports it
// for a process whose pages it checked as they loaded: the signature file's
// team when its authority signature (if any) verifies, "" for ad hoc, no
// team or a signature that does not verify, absent without a readable
// signature file. The bundle's files are not hashed again: a 25 MB bundle
// takes seconds on a loaded machine.
std::optional<std::string> signedTeam(const std::string& bundle);
// The bundle's CFBundleIdentifier from its Info.plist.
std::optional<std::string> bundleIdentifier(const std::string& bundle);

// A symbolic link's target text (never followed); absent when not a link.
std::optional<std::string> linkTarget(const std::string& path);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
// Of a file's bytes, read in pieces; absent when it cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path);

} // namespace platform::signing
