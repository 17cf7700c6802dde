#include "Orvelline/bar/Concealer27.hpp"

namespace orv {

Concealer27& Concealer27::shared() {
    static Concealer27* c = new Concealer27();
    return *c;
}

// The agent path is not built on this system yet: divider lengths hide.
bool Concealer27::inUse() { return false; }

void Concealer27::apply(RevealLevel27, const std::vector<ConcealRow>&, bool, std::function<void(bool)> completion) {
    // Nothing is concealed, and the caller hears so.
    if (completion) completion(false);
}

void Concealer27::releaseAll() {}

} // namespace orv
