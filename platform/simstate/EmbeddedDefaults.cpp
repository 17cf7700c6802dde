#include "platform/simstate/EmbeddedDefaults.hpp"

// The fixture files are assembled into the library. The build lists them as
// dependencies of this file so that an edited fixture rebuilds it.
#define ORV_EMBED(sym, file)                                                      \
    __asm__(".section .rodata\n"                                                 \
            ".balign 8\n"                                                        \
            ".global " #sym "_begin\n" #sym "_begin:\n"                          \
            ".incbin \"" ORV_SOURCE_DIR "/fixtures/simmac/" file "\"\n"          \
            ".global " #sym "_end\n" #sym "_end:\n"                              \
            ".byte 0\n"                                                          \
            ".previous\n");                                                      \
    extern "C" const char sym##_begin[];                                         \
    extern "C" const char sym##_end[];

ORV_EMBED(orv_simmac_machine, "machine.json")
ORV_EMBED(orv_simmac_apps, "apps.json")
ORV_EMBED(orv_simmac_preferences, "preferences.json")
ORV_EMBED(orv_simmac_privacy, "privacy.json")
ORV_EMBED(orv_simmac_presets, "presets.json")

namespace platform::simstate {

std::string_view embeddedFixture(std::string_view name) {
    struct Entry {
        std::string_view name;
        const char* begin;
        const char* end;
    };
    static const Entry table[] = {
        {"machine.json", orv_simmac_machine_begin, orv_simmac_machine_end},
        {"apps.json", orv_simmac_apps_begin, orv_simmac_apps_end},
        {"preferences.json", orv_simmac_preferences_begin, orv_simmac_preferences_end},
        {"privacy.json", orv_simmac_privacy_begin, orv_simmac_privacy_end},
        {"presets.json", orv_simmac_presets_begin, orv_simmac_presets_end},
    };
    for (auto& e : table)
        if (e.name == name) return {e.begin, size_t(e.end - e.begin)};
    return {};
}

} // namespace platform::simstate
