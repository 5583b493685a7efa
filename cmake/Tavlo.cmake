# Helpers shared by every folder.
#   tavlo_add_test(NAME src... LIBS lib... [ENV VAR=VALUE...] [LABELS l...])
#       links the tests' support library (tests/support) too; Qt test programs
#       add tavlo_test_qt_main (or tavlo_test_support_qt) to LIBS
#   tavlo_add_fuzzer(NAME src... LIBS lib...)      with -DTAVLO_FUZZ=ON (clang)
#   tavlo_add_bench(NAME src... LIBS lib...)
#   tavlo_add_e2e_test(NAME COMMAND cmd... [ENV VAR=VALUE...] [LABELS l...]
#                      [TIMEOUT s] [SKIP_RETURN_CODE n])
#       an end-to-end test under a private X server, registered twice: NAME on
#       the bare server and NAME_openbox with openbox managing its windows
#       (TAVLO_E2E_WM, which the X server starters honour)
set(TAVLO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(TAVLO_TESTDATA_DIR ${TAVLO_SOURCE_ROOT}/tests/data ABSOLUTE)

function(tavlo_add_test name)
  cmake_parse_arguments(T "" "" "LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS} ${TAVLO_SOURCE_ROOT}/tests/skip_policy/SkipIsFailure.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} tavlo_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TAVLO_TESTDATA="${TAVLO_TESTDATA_DIR}"
    TAVLO_SOURCE_DIR="${TAVLO_SOURCE_ROOT}"
    TAVLO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy TAVLO_UNATTENDED=1 ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

function(tavlo_add_fuzzer name)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

function(tavlo_add_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    TAVLO_TESTDATA="${TAVLO_TESTDATA_DIR}"
    TAVLO_SOURCE_DIR="${TAVLO_SOURCE_ROOT}"
    TAVLO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

function(tavlo_add_e2e_test name)
  cmake_parse_arguments(E "" "TIMEOUT;SKIP_RETURN_CODE" "COMMAND;ENV;LABELS" ${ARGN})
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 240)
  endif()
  foreach(wm none openbox)
    if(wm STREQUAL "none")
      set(test ${name})
    else()
      set(test ${name}_${wm})
    endif()
    add_test(NAME ${test} COMMAND ${E_COMMAND})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${E_ENV};TAVLO_E2E_WM=${wm}"
                         LABELS "e2e;${E_LABELS}" TIMEOUT ${E_TIMEOUT})
    if(wm STREQUAL "openbox")
      set_property(TEST ${test} APPEND PROPERTY LABELS openbox)
    endif()
    if(E_SKIP_RETURN_CODE)
      set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE ${E_SKIP_RETURN_CODE})
    endif()
  endforeach()
endfunction()
