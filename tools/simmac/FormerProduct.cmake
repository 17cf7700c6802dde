# The former product's install (fixtures/simmac/former-product), assembled
# into simmac: every file listed by its path below that folder.
set(former_root ${CMAKE_SOURCE_DIR}/fixtures/simmac/former-product)
file(GLOB_RECURSE former_files CONFIGURE_DEPENDS RELATIVE ${former_root} ${former_root}/*)
list(SORT former_files)
set(former_embeds "")
set(former_entries "")
set(former_deps "")
set(n 0)
foreach(f IN LISTS former_files)
  if(f MATCHES "[\"\\\\#]")
    message(FATAL_ERROR "fixtures/simmac/former-product/${f}: a file name may hold no quote, backslash or #")
  endif()
  string(APPEND former_embeds "ORV_FORMER_EMBED(orv_former_${n}, \"${former_root}/${f}\")\n")
  string(APPEND former_entries
    "        {\"${f}\", {orv_former_${n}_begin, size_t(orv_former_${n}_end - orv_former_${n}_begin)}},\n")
  list(APPEND former_deps ${former_root}/${f})
  math(EXPR n "${n} + 1")
endforeach()
set(former_out ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedFormerProduct.cpp)
file(CONFIGURE OUTPUT ${former_out} @ONLY CONTENT [=[
// Made by tools/simmac/FormerProduct.cmake from fixtures/simmac/former-product.
#include <cstddef>
#include <string_view>
#include <vector>

#define ORV_FORMER_EMBED(sym, file)                                              \
    __asm__(".section .rodata\n"                                                 \
            ".balign 8\n"                                                        \
            ".global " #sym "_begin\n" #sym "_begin:\n"                          \
            ".incbin \"" file "\"\n"                                             \
            ".global " #sym "_end\n" #sym "_end:\n"                              \
            ".byte 0\n"                                                          \
            ".previous\n");                                                      \
    extern "C" const char sym##_begin[];                                         \
    extern "C" const char sym##_end[];

@former_embeds@
namespace simmac {

struct EmbeddedFile {
    std::string_view path;
    std::string_view bytes;
};

std::vector<EmbeddedFile> formerProductFiles() {
    return {
@former_entries@    };
}

} // namespace simmac
]=])
target_sources(simmac PRIVATE ${former_out})
set_source_files_properties(${former_out} PROPERTIES OBJECT_DEPENDS "${former_deps}" SKIP_UNITY_BUILD_INCLUSION ON)
