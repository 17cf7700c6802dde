#pragma once
// The product's settings record at the simulated account service: per
// account a revision, the account half (the JSON text last accepted), a
// device half per session device label, and an optional org layer. State in
// $ORV_SIMMAC/services/accounts.zentrova.com/settings.json under its lock.
// Requests are taken only with a sync token; nothing here logs a token.
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpClient.hpp"

namespace platform::net::accountservice {

inline constexpr const char* kSettingsPath = "/api/settings/";
inline constexpr size_t kDefaultHalfLimit = 262144;

// GET and PUT of <hub>/api/settings/<appKey>.
HttpResult settingsAnswer(const HttpRequest& request, const Url& url);

// The simulated Mac's side (simmac account settings, tests). Each answers
// false with a sentence in `why` when nothing changed.
// The listing `simmac account settings <email>` prints, one line each.
std::vector<std::string> settingsListing(const std::string& email);
// Another Mac of the account writing one entry (the value as JSON text),
// deleting one, storing a file's JSON under "file:<name>", or replacing the
// account half's text unchecked; each raises the revision by one.
bool settingsSet(const std::string& email, const std::string& key, const std::string& jsonText, std::string* why);
bool settingsDelete(const std::string& email, const std::string& key, std::string* why);
bool settingsFile(const std::string& email, const std::string& name, const std::string& jsonText, std::string* why);
bool settingsRaw(const std::string& email, const std::string& text, std::string* why);
bool settingsClear(const std::string& email, std::string* why);
// The largest half's text a PUT may store (nothing: 262144 bytes).
bool setSettingsLimit(std::optional<size_t> bytes, std::string* why);
// The org layer of the account's answers; nothing removes it.
struct OrgLayer {
    std::string blob;
    long long schema = 1;
    long long revision = 0;
    std::string reason;
};
bool setSettingsOrg(const std::string& email, const std::optional<OrgLayer>& org, std::string* why);
// The revision the account's record holds (0: no record).
long long settingsRevision(const std::string& email);

// The shared layout in the account half ("file:layout.json") and one line
// per named layout ("file:layouts.json"), as `simmac account layout` prints.
std::vector<std::string> layoutListing(const std::string& email);
// Another Mac publishing its layout, as its upload would: written as
// "file:layout.json" (sorted keys), owned, the revision raised by one. A
// damaged account half refuses it.
struct PublishedLayout {
    std::string mac;
    std::optional<double> at; // none: now
    std::vector<std::string> show, hide, always;
    std::optional<std::vector<std::string>> order;
};
bool layoutPublish(const std::string& email, const PublishedLayout& layout, std::string* why);
// Another Mac changes the named layouts as its upload would: a new entry
// (a fresh 8-hex-digit id, named now), a rename, or a tombstone later than
// both of the entry's edits.
bool namedAdd(const std::string& email, const std::string& name, const PublishedLayout& layout, std::string* why);
bool namedRename(const std::string& email, const std::string& from, const std::string& to, std::string* why);
bool namedDelete(const std::string& email, const std::string& name, std::string* why);

} // namespace platform::net::accountservice
