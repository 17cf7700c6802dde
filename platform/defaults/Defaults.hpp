#pragma once
// User defaults: the app's standard store and named suites.
//
// A read looks in three layers, first hit wins: the argument domain (process
// wide, volatile), the persistent domain (the domain's property-list file,
// shared with every other process) and the store's own registration layer (in
// memory, never written). Writes go to the file behind (see DomainFile), so
// synchronize() only re-reads. Values read back are as the system hands them
// out: every number is a number object.
//
// Typed reads follow one rule: a value of another kind reads as absent (or
// 0 / empty where the signature has no absence), never converted.
//
// Threads: any thread may read and write; each store has its own lock, the
// process-wide registry (suites, argument domain, observers) another, and
// observers run on the writing thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace platform {

namespace defaults {
class DomainFile;
}

class Defaults {
public:
    using Token = uint64_t;
    // Object: the store written to, or null for a write through Preferences.
    using ChangeObserver = std::function<void(Defaults* store)>;
    using KeyObserver = std::function<void(const std::optional<Value>& newValue)>;

    // The program's own domain (host::bundleIdentifier()).
    static Defaults& standard();
    // One store object per name for the life of the process. Null when the
    // name is empty, is the app's own domain, names the global domain or
    // cannot name a file; callers fall back to the standard store.
    static Defaults* suite(const std::string& name);

    static std::string appDomain();
    // Tests: points the standard store (and the suite refusal) at another domain.
    static void setAppDomain(const std::string& domain);

    // The argument domain; set returns the one it replaced so a test can put
    // it back.
    static ValueDict argumentDomain();
    static ValueDict setArgumentDomain(const ValueDict& values);

    std::string domain() const;
    bool isStandard() const { return standard_; }
    std::string filePath() const;

    // Reads (argument, then persistent, then registration).
    std::optional<Value> get(const std::string& key);
    std::optional<bool> getBool(const std::string& key);
    double getDouble(const std::string& key);           // 0 unless a number
    bool isNumber(const std::string& key);
    std::optional<int64_t> getInteger(const std::string& key); // integral numbers only
    std::optional<std::string> getString(const std::string& key);
    std::optional<std::vector<std::string>> getStringArray(const std::string& key);
    std::vector<double> getNumberArray(const std::string& key); // empty unless all numbers
    std::optional<std::string> getData(const std::string& key);
    std::optional<double> getDate(const std::string& key);      // seconds since 1970
    std::optional<ValueArray> getArray(const std::string& key);
    std::optional<ValueDict> getDictionary(const std::string& key);

    // The caller pays for the changed keys only: they are checked and read
    // back at once, and the domain is encoded and written behind
    // (DomainFile::writeKeys), other processes seeing it a disk write later.
    // False (and lastError()) when the checks refuse the value; it then does
    // not read back. A null value removes.
    bool set(const std::string& key, const Value& value);
    bool remove(const std::string& key);
    // Several keys in one locked write; an absent value removes its key.
    bool setMany(const std::map<std::string, std::optional<Value>>& changes);
    // Written soon rather than at once (see DomainFile::writeSoon): the value
    // reads back at once in this process and observers hear of it at once;
    // the file has it a disk write later, and at the latest when the process
    // ends normally. For what a click changes, which must not wait on the disk.
    // False (and lastError()) when the checks refuse the value, as set's.
    bool setSoon(const std::string& key, const Value& value);
    bool removeSoon(const std::string& key);
    // Waits until everything written soon is in the files (before a quit
    // that does not end the process through exit; a normal exit waits too).
    static void flushSoonWrites();

    // Stored values of any domain by name (absent when it has none).
    std::optional<ValueDict> persistentDomain(const std::string& name);
    bool setPersistentDomain(const ValueDict& values, const std::string& name);
    bool removePersistentDomain(const std::string& name);
    // Writes are already on disk; this re-reads the file when it changed.
    bool synchronize();

    // The merged view of the three layers, and its keys (sorted).
    ValueDict dictionaryRepresentation();
    std::vector<std::string> keys();

    // Registration layer: register merges, registerReplace swaps one key's
    // registered value (a default derived from other state; absent drops it).
    void registerDefaults(const ValueDict& values);
    void registerReplace(const std::string& key, const std::optional<Value>& value);
    ValueDict registeredDefaults() const;
    // Tests: the registration layer as a fresh process has it: empty, with
    // no file read and no change posted.
    void forgetRegisteredForTests();

    // Fault injection: while set, writes of the key are dropped and the key
    // reads as absent ("did not read back").
    void setReadBackFault(const std::string& key, bool on);

    // The last problem with this store's file (damaged, unwritable), a sentence.
    std::string lastError() const;
    // Whether the last value refused found the domain full (see DomainFile).
    bool domainFull() const;

    // "Defaults changed": posted after every write to any store (and every
    // write through Preferences), on the writing thread, after the store's
    // lock is released. Changes by other processes are not posted.
    static Token addChangeObserver(ChangeObserver observer);
    static void removeChangeObserver(Token token);
    static void postChanged(Defaults* store);

    // Called with the key's new merged value after each write of it through
    // this store or a registration that changes it; on the writing thread.
    Token observeKey(const std::string& key, KeyObserver observer);
    void removeKeyObserver(Token token);

    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

private:
    Defaults(std::string domain, bool standard);
    std::shared_ptr<defaults::DomainFile> file() const;
    std::optional<Value> lookup(const std::string& key);
    bool writeAndNotify(const std::map<std::string, std::optional<Value>>& changes, bool soon = false);
    void notifyKeys(const std::vector<std::string>& keys);
    void setDomain(const std::string& domain);

    mutable std::mutex mu_;
    std::string domain_;
    const bool standard_;
    ValueDict registered_;
    std::set<std::string> readBackFaults_;
    std::map<Token, std::pair<std::string, KeyObserver>> keyObservers_;
};

} // namespace platform
