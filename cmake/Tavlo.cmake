# Helpers shared by every folder.
#   tavlo_add_test(NAME src... LIBS lib... [ENV VAR=VALUE...] [LABELS l...])
#   tavlo_add_fuzzer(NAME src... LIBS lib...)      only with -DTAVLO_FUZZ=ON (clang)
#   tavlo_add_bench(NAME src... LIBS lib...)       only with Google Benchmark
set(TAVLO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(TAVLO_TESTDATA_DIR ${TAVLO_SOURCE_ROOT}/tests/data ABSOLUTE)

function(tavlo_add_test name)
  if(NOT TAVLO_TESTS OR TAVLO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS;ENV;LABELS" ${ARGN})
  # A test whose sources are still being written is left out, loudly, so
  # that one folder in progress does not stop everyone's configure.
  foreach(src ${T_UNPARSED_ARGUMENTS})
    if(NOT IS_ABSOLUTE ${src} AND NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      message(WARNING "${name}: ${src} does not exist; the test is left out")
      return()
    endif()
  endforeach()
  add_executable(${name} ${T_UNPARSED_ARGUMENTS} ${TAVLO_SOURCE_ROOT}/tests/skip_policy/SkipIsFailure.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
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
  if(NOT TAVLO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

function(tavlo_add_bench name)
  if(NOT TAVLO_BENCH OR TAVLO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    TAVLO_TESTDATA="${TAVLO_TESTDATA_DIR}"
    TAVLO_SOURCE_DIR="${TAVLO_SOURCE_ROOT}"
    TAVLO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
