# Lists the test functions of a built Qt Test program for ctest (see add_ui_test in
# CMakeLists.txt). Run after each link:
#   cmake -D PROGRAM=<file> [-D EMULATOR=<command>] -D OUTPUT=<file.cmake> -P qt_test_functions.cmake
# OUTPUT gets the command that runs the program (qt_test_command) and its test functions
# (qt_test_functions). The program itself answers `-functions`, so every slot that Qt Test runs is
# listed, however it is declared. A program that cannot list its functions, or lists none, fails
# the build.

# The listing needs no display. Sanitizer builds must not fail it over memory that Qt keeps
# until exit, so leak checking is off for this one run, whatever the caller's options say.
set(ENV{QT_QPA_PLATFORM} offscreen)
if(DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
else()
  set(ENV{ASAN_OPTIONS} detect_leaks=0)
endif()

execute_process(COMMAND ${EMULATOR} ${PROGRAM} -functions
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${status}):\n${listing}${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(functions)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    list(APPEND functions ${CMAKE_MATCH_1})
  elseif(NOT line STREQUAL "")
    message(WARNING "${PROGRAM} -functions printed a line that names no function: '${line}'")
  endif()
endforeach()
if(NOT functions)
  message(FATAL_ERROR "${PROGRAM} -functions listed no test function")
endif()

set(content "# Written by qt_test_functions.cmake from `${PROGRAM} -functions`.\n")
set(command)
foreach(word IN LISTS EMULATOR ITEMS ${PROGRAM})
  string(APPEND command " [=[${word}]=]")
endforeach()
string(APPEND content "set(qt_test_command${command})\n")
list(JOIN functions " " functions)
string(APPEND content "set(qt_test_functions ${functions})\n")

# Rewritten only when the list changes, so an unchanged program leaves ctest's input as it was.
file(WRITE "${OUTPUT}.new" "${content}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
