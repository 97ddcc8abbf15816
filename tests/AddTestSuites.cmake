# Run after a test program is linked (see quillbeck_add_test_suites): lists the program's
# GoogleTest suites and writes OUTPUT, a ctest script with one test per suite, named
# <PREFIX><suite> and running the program on that suite alone, with the test properties
# PROPERTIES ("|" between items).
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${EXECUTABLE} (${result}): ${errors}")
endif()
string(REPLACE "|" " " properties "${PROPERTIES}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
    # A suite's line is its name and a dot, then for typed suites a comment.
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
        continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
        continue()
    endif()
    string(APPEND script "add_test([==[${PREFIX}${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES ${properties})\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
