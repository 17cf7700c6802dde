# Run after a test executable is built: writes OUT, a ctest file that runs
# EXE's GoogleTest suites in groups, one process per group (filtered with
# --gtest_filter=A.*:B.*:...), each with TIMEOUT and the ENVIRONMENT given.
# Suites are taken in the order the executable lists them; a group closes
# once it holds GROUP_CASES cases, so a large suite runs alone. A group is
# named EXE's name, its first suite and, when it holds more, its last:
# "platform_tests:Overflow..Menus"; `ctest -N -V` shows every group's filter.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests ended with ${rc}:\n${listing}")
endif()
get_filename_component(exe_name "${EXE}" NAME)
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(first "")
set(last "")
set(filter "")
set(cases 0)
macro(close_group)
  if(NOT filter STREQUAL "")
    if(first STREQUAL last)
      set(name "${exe_name}:${first}")
    else()
      set(name "${exe_name}:${first}..${last}")
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT} "
      "ENVIRONMENT [==[${ENV};ORV_TEST_NAME=${name}]==])\n")
  endif()
  set(first "")
  set(filter "")
  set(cases 0)
endmacro()

foreach(line IN LISTS lines)
  # A suite line starts in the first column: "Suite." or "Prefix/Suite.  # TypeParam = ...";
  # its cases follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    if(cases GREATER_EQUAL GROUP_CASES)
      close_group()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(first STREQUAL "")
      set(first "${suite}")
      set(filter "${suite}.*")
    else()
      string(APPEND filter ":${suite}.*")
    endif()
    set(last "${suite}")
  elseif(line MATCHES "^  [^ ]")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
close_group()
file(WRITE "${OUT}" "${script}")
