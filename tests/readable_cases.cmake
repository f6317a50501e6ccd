# Lists the cases of every test program and fails when a parameterised case shows its parameter as
# raw bytes ("GetParam() = 40-byte object <45-01 …>"): each parameter type prints itself (PrintTo),
# so that the name of a failing case says which row of its table failed.
#   cmake -DPROGRAMS=a_tests|b_tests -P readable_cases.cmake
string(REPLACE "|" ";" programs "${PROGRAMS}")
set(unreadable "")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${program}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${result}):\n${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]*-byte object[^\n]*" lines "${listing}")
  foreach(line IN LISTS lines)
    get_filename_component(name "${program}" NAME)
    string(APPEND unreadable "${name}: ${line}\n")
  endforeach()
endforeach()
if(unreadable)
  message(FATAL_ERROR "Cases whose parameter prints as raw bytes:\n${unreadable}")
endif()
list(LENGTH programs count)
message(STATUS "Every parameterised case of ${count} test programs reads as text")
