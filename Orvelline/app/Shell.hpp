#pragma once
// The application delegate of the running application.
namespace orv {

class Shell {
public:
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
};

} // namespace orv
