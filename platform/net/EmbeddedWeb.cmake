# The simulated Mac's embedded web: every file under fixtures/simmac/web is
# assembled into platform_net, listed by its path ("<host>/<file>").
set(web_root ${CMAKE_SOURCE_DIR}/fixtures/simmac/web)
file(GLOB_RECURSE web_files CONFIGURE_DEPENDS RELATIVE ${web_root} ${web_root}/*)
list(SORT web_files)
set(web_embeds "")
set(web_entries "")
set(web_deps "")
set(n 0)
foreach(f IN LISTS web_files)
  if(f MATCHES "[\"\\\\]")
    message(FATAL_ERROR "fixtures/simmac/web/${f}: a file name may hold no quote or backslash")
  endif()
  string(APPEND web_embeds "ORV_WEB_EMBED(orv_web_${n}, \"${web_root}/${f}\")\n")
  string(APPEND web_entries "        {\"${f}\", {orv_web_${n}_begin, size_t(orv_web_${n}_end - orv_web_${n}_begin)}},\n")
  list(APPEND web_deps ${web_root}/${f})
  math(EXPR n "${n} + 1")
endforeach()
set(web_out ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedWeb.cpp)
file(CONFIGURE OUTPUT ${web_out} @ONLY CONTENT [=[
// Made by platform/net/EmbeddedWeb.cmake from fixtures/simmac/web.
#include <cstddef>
#include <string_view>
#include <vector>

#define ORV_WEB_EMBED(sym, file)                                                 \
    __asm__(".section .rodata\n"                                                 \
            ".balign 8\n"                                                        \
            ".global " #sym "_begin\n" #sym "_begin:\n"                          \
            ".incbin \"" file "\"\n"                                             \
            ".global " #sym "_end\n" #sym "_end:\n"                              \
            ".byte 0\n"                                                          \
            ".previous\n");                                                      \
    extern "C" const char sym##_begin[];                                         \
    extern "C" const char sym##_end[];

@web_embeds@
namespace platform::net::siminternet {

struct EmbeddedWebFile {
    std::string_view path;
    std::string_view bytes;
};

std::vector<EmbeddedWebFile> embeddedWeb() {
    return {
@web_entries@    };
}

} // namespace platform::net::siminternet
]=])
target_sources(platform_net PRIVATE ${web_out})
set_source_files_properties(${web_out} PROPERTIES OBJECT_DEPENDS "${web_deps}" SKIP_UNITY_BUILD_INCLUSION ON)
