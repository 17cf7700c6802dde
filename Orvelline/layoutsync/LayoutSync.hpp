#pragma once
// Layout sync: this Mac's menu-bar layout published into the account's
// shared layout file, and a newer one from another Mac adopted into this
// Mac's plan. Settings sync carries the files; this library never talks to
// the account service. Main thread unless said. Each part has its own
// header; this one gathers them.
#include "Orvelline/layoutsync/LayoutAdopt.hpp"
#include "Orvelline/layoutsync/LayoutFiles.hpp"
#include "Orvelline/layoutsync/LayoutNamed.hpp"
#include "Orvelline/layoutsync/LayoutPublish.hpp"
#include "Orvelline/layoutsync/LayoutRecords.hpp"
