#pragma once
// The application delegate of the running application.
namespace orv {

class Shell {
public:
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // The logo and the toggle must not start behind a divider, where a
    // collapse would swallow them: they go back onto their rungs.
    static void guardControlSeats();
    // Claims the app's socket and registers the remote verbs this build answers.
    static void armRemoteVerbs();
};

} // namespace orv
