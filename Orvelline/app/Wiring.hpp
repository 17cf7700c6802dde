#pragma once
// The services that lower libraries declare and higher ones provide: the
// census asks arrangements, display profiles, the photographs and the
// weather item; the concealment and the mover ask restore's idle reading.
// Wired once at the start of every process (the app, a command-line run, a
// test or benchmark executable), before anything reads the bar. Main thread.
namespace orv {

void wireServices();

} // namespace orv
