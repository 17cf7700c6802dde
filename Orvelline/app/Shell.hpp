#pragma once
// The application delegate of the running application.
#include <memory>

namespace orv {

class HideItem;
class RevealWatcher;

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
    // Photographs of the bar: the live archive and a first refresh.
    static void startPhotographs();

    const std::shared_ptr<HideItem>& hideItem() const { return hideItem_; }

    // Off only in tests on the virtual clock: the main-thread watch waits in real time.
    bool watchMainThread = true;

private:
    // The app's own items join the simulated Mac's shared bar; the curtain
    // and its gestures are wired to the settings hooks.
    void startCurtain();

    std::shared_ptr<HideItem> hideItem_;
    std::shared_ptr<RevealWatcher> revealWatcher_;
};

} // namespace orv
