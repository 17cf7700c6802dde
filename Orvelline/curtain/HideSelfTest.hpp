#pragma once
// The curtain's command-line self test: settings, lengths, symbol ladders,
// seat guard rules, strip rules, always-hidden images and divider pairs.
// Works on pure rules, images drawn in memory and scratch suites; reads the
// live defaults only to prove it did not change them.
namespace orv::HideSelfTest {

int run();

} // namespace orv::HideSelfTest
