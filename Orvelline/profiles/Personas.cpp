#include "Orvelline/profiles/Personas.hpp"

namespace orv::Personas {

bool rowOneIsTheirs(const std::optional<Stamp>& stamp, bool personaArranges) {
    return !stamp || !personaArranges || stamp->handEdited.value_or(false);
}

} // namespace orv::Personas
