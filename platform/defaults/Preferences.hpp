#pragma once
// The preferences interface: any app's domain by name, for the current user,
// any host or the current host. Reads and writes the same files as the
// Defaults stores (same container rule), with the same locking.
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Value.hpp"

namespace platform::Preferences {

using defaults::Host;
inline constexpr const char* kGlobalDomain = defaults::kGlobalDomain;

std::optional<Value> copyValue(const std::string& key, const std::string& appId, Host host = Host::Any);
// An absent or null value removes the key. False (and lastError()) when the
// domain may not be written or the write failed.
bool setValue(const std::string& key, const std::optional<Value>& value, const std::string& appId,
              Host host = Host::Any);
// The same, checked at once and written behind (DomainFile::writeKeys): for
// the main thread, which never waits on the disk; other processes read it a
// disk write later.
bool setValueSoon(const std::string& key, const std::optional<Value>& value, const std::string& appId,
                  Host host = Host::Any);
// Absent when the domain has no file.
std::optional<std::vector<std::string>> keyList(const std::string& appId, Host host = Host::Any);
// Writes are flushed at once; this re-reads a changed file.
bool synchronize(const std::string& appId, Host host = Host::Any);

// The program's own domains are never written through this interface: its
// standard domain and the ones it names (its former identities).
bool isNeverWritten(const std::string& appId);
void setNeverWritten(std::vector<std::string> appIds);
// Another app's domains this process only reads (its former identities):
// never written, and a damaged file is left exactly as it is and reads as no
// domain. Returns the list it replaced.
std::vector<std::string> setOnlyRead(std::vector<std::string> appIds);

// The last refusal or file problem of this interface in this process.
std::string lastError();

} // namespace platform::Preferences
