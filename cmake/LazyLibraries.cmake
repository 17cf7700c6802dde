# A group of shared libraries loaded on the first call into them rather than
# at start: a run that never draws never maps the drawing stack.
#
# orv_lazy_libraries(<target> <group> LIBRARIES <library files>
#                    [INCLUDES <dirs>] [OPTIONS <compile options>])
# makes <target>, a static library to link in place of the libraries. It holds
# one hidden stub per exported C function (cmake/lazy/stubs.sh, run at
# configure time) and gives the libraries' headers. Exported data and C++
# classes (their vtables are data) cannot be reached this way: a use of them
# fails to link. So ICU is used through its C interface (platform/intl).
# Elsewhere than x86-64 the target simply links the libraries.
enable_language(ASM)

function(orv_lazy_libraries target group)
  cmake_parse_arguments(L "" "" "LIBRARIES;INCLUDES;OPTIONS" ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE ${L_INCLUDES})
    target_compile_options(${target} INTERFACE ${L_OPTIONS})
    target_link_libraries(${target} INTERFACE ${L_LIBRARIES})
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/lazy)
  set(script ${CMAKE_SOURCE_DIR}/cmake/lazy/stubs.sh)
  execute_process(COMMAND sh ${script} ${group} ${out} ${L_LIBRARIES} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not write the lazy-loading stubs of ${group}")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${L_LIBRARIES})
  add_library(${target} STATIC ${out}/${group}.S ${out}/${group}.c ${CMAKE_SOURCE_DIR}/cmake/lazy/LazyResolve.c)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/lazy SYSTEM INTERFACE ${L_INCLUDES})
  target_compile_options(${target} INTERFACE ${L_OPTIONS})
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
endfunction()
