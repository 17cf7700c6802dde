#pragma once
// The logo watchdog's bar geometry on a fixed notched screen: whether a
// frame is at bar height, visible, or not laid out yet.
namespace orv::InvariantSelfTest {

// Prints one line per check and a summary; 0 when every check passed.
int run();

} // namespace orv::InvariantSelfTest
