#pragma once
// The self-updater, whole: one include for every part of it, each in the
// header named for its source.
//
// `QVUpdate` is a namespace of free functions and hook variables. Hooks are
// assigned on the main thread during launch; switches may be read and
// written from any thread. The feed fetch and the gate block their caller
// and never run on the main thread of the app.
//
// The service address and the trusted team come from the bundle's Info
// ("QVUpdateFeedBase", "QVUpdateTeamID"), never from user defaults: any
// process of the person can write a preference, and these two decide where
// the app looks for code and whose code it trusts.
#include "Orvelline/updater/Switches.hpp"
#include "Orvelline/updater/Feed.hpp"
#include "Orvelline/updater/Gate.hpp"
#include "Orvelline/updater/Install.hpp"
#include "Orvelline/updater/Cycle.hpp"
#include "Orvelline/updater/Swap.hpp"
#include "Orvelline/updater/Headless.hpp"
#include "Orvelline/updater/Selftests.hpp"
