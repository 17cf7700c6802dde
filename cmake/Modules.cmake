# One static library per folder. A module sees only its own headers and those
# of the modules it links, so an include across layers the wrong way fails to
# build: each module's include root is a folder of its own in the build tree
# holding one link to its source folder.
#
# orv_module(<target> <folder relative to the source root>
#            [FOLDERS subfolders...] [PUBLIC deps...] [PRIVATE deps...])
# FOLDERS: subfolders whose files belong to the same library (a folder too
# large to read at a glance, split by what its files do).
function(orv_module target folder)
  cmake_parse_arguments(M "" "" "FOLDERS;PUBLIC;PRIVATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(sub IN LISTS M_FOLDERS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/${sub}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")  # an executable's own file
  if(ORV_EXCLUDE)  # a developer's partial build: leave out paths matching this regex
    list(FILTER srcs EXCLUDE REGEX "${ORV_EXCLUDE}")
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  add_library(${target} STATIC ${srcs})
  orv_unity(${target})
  # Each function in a section of its own, so the app's link can drop what
  # nothing calls and lay out what runs together (Orvelline/CMakeLists.txt).
  if(NOT ORV_SANITIZE)
    target_compile_options(${target} PRIVATE -ffunction-sections)
  endif()
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${M_PUBLIC} PRIVATE ${M_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY ORV_MODULES_${PROJECT_NAME} ${target})
  set_property(GLOBAL PROPERTY ORV_MODULE_DEPS_${target} ${M_PUBLIC} ${M_PRIVATE})
endfunction()

# orv_unity(<target> [batch size]): compile the target's files in batches
# (ORV_UNITY_BATCH files unless given), each batch one translation unit
# (ORV_UNITY_BUILD). Files of one target then share
# one scope: names at file scope (anonymous namespaces, static functions,
# using-directives) must not clash with another file's.
function(orv_unity target)
  if(ORV_UNITY_BUILD)
    set(batch ${ORV_UNITY_BATCH})
    if(ARGC GREATER 1)
      set(batch ${ARGV1})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # gcc takes a batch's first file for the main one and warns of every
    # later file's fixtures and types in anonymous namespaces.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# CMake links a cycle of static libraries without complaint, and a cycle
# lets an include run the wrong way unseen. Run once every module is
# declared: fails the configure step on a cycle in the modules' declared
# dependencies, naming it.
function(orv_check_module_order)
  get_property(mods GLOBAL PROPERTY ORV_MODULES_${PROJECT_NAME})
  set_property(GLOBAL PROPERTY ORV_MODULES_CHECKED "")
  foreach(m ${mods})
    _orv_visit_module(${m} "")
  endforeach()
endfunction()

function(_orv_visit_module m path)
  if(m IN_LIST path)
    list(FIND path ${m} at)
    list(SUBLIST path ${at} -1 loop)
    list(APPEND loop ${m})
    list(JOIN loop " -> " text)
    message(FATAL_ERROR "Modules depend on each other in a cycle: ${text}. "
      "Dependencies run one way; a lower module declares a hook that the app wires.")
  endif()
  get_property(checked GLOBAL PROPERTY ORV_MODULES_CHECKED)
  if(m IN_LIST checked)
    return()
  endif()
  get_property(mods GLOBAL PROPERTY ORV_MODULES_${PROJECT_NAME})
  get_property(deps GLOBAL PROPERTY ORV_MODULE_DEPS_${m})
  list(APPEND path ${m})
  foreach(d ${deps})
    if(d IN_LIST mods)
      _orv_visit_module(${d} "${path}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ORV_MODULES_CHECKED ${m})
endfunction()

# Precompiled headers (ORV_PCH) for the test and benchmark executables, whose
# files spend a third or more of their time parsing gtest or Google Benchmark
# and the standard headers: one set compiled once per kind and shared by every
# executable of that kind (REUSE_FROM needs the same flags, so each owner is
# an object library built like its users). The libraries go without: their
# batches are mostly code generation, and loading the header costs what
# parsing it would. Only third-party and standard headers go in, so a
# module's own headers stay visible only where it links them.
#
# orv_pch(<owner> <headers...>): declare an owner and what it precompiles.
function(orv_pch owner)
  if(NOT ORV_PCH)
    return()
  endif()
  set(stub ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// The precompiled headers' owner: nothing of its own.\n")
  add_library(${owner} OBJECT ${stub})
  target_precompile_headers(${owner} PRIVATE ${ARGN})
  if(ORV_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${owner} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# orv_use_pch(<target> <owner>): the target reads the owner's headers precompiled.
function(orv_use_pch target owner)
  if(ORV_PCH AND TARGET ${owner})
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# The product reaches the simulated Mac only through its macOS-shaped
# facades: a product source that includes the simulated Mac's own state
# files would build here and have nothing to stand on on a Mac. Fails the
# configure step naming each such file. The product's tests may still use them.
function(orv_check_product_includes)
  file(GLOB_RECURSE srcs ${CMAKE_SOURCE_DIR}/Orvelline/*.cpp ${CMAKE_SOURCE_DIR}/Orvelline/*.hpp
       ${CMAKE_SOURCE_DIR}/Orvelline/*.ipp ${CMAKE_SOURCE_DIR}/QVMenuKit/*.cpp
       ${CMAKE_SOURCE_DIR}/QVMenuKit/*.hpp ${CMAKE_SOURCE_DIR}/QVMenuKit/*.ipp)
  set(bad "")
  foreach(f ${srcs})
    file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]platform/simstate/")
    if(hits)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
      list(APPEND bad ${rel})
    endif()
  endforeach()
  if(bad)
    list(JOIN bad ", " text)
    message(FATAL_ERROR "Product sources include the simulated Mac's state files (platform/simstate/): ${text}. "
      "Reach the simulated Mac through its facades (platform/defaults, platform/hardware, ...) "
      "and read JSON with platform/jsonio.")
  endif()
endfunction()
