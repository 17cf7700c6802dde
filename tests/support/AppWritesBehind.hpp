#pragma once
// The test's thread plays the running app's main thread for one scope: the
// stores a click reaches write behind there, as they do in the app. Outside
// one a test's saves write at once, so it may read the file it saved.
#include "Orvelline/foundation/StoredFile.hpp"

namespace orvtest {

class AppWritesBehind {
public:
    AppWritesBehind() { orv::StoredFile::setAppMainThreadWritesBehind(true); }
    ~AppWritesBehind() { orv::StoredFile::setAppMainThreadWritesBehind(false); }
    AppWritesBehind(const AppWritesBehind&) = delete;
    AppWritesBehind& operator=(const AppWritesBehind&) = delete;
};

} // namespace orvtest
