# zqreader_add_test(name SOURCES a.cpp b.cpp [LIBS extra]): one GoogleTest executable, its tests
# registered with CTest one by one. Tests link the static library to reach internals, and the
# fixture builders.
function(zqreader_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zqreader_static zqreader_fixtures GTest::gtest GTest::gtest_main
    ${ARG_LIBS})
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# zqreader_add_fuzzer(name SOURCE f.cpp SEEDER seed_generator_target): a libFuzzer target, run by
# CTest for ZQREADER_FUZZ_SECONDS from a corpus that the seeder writes (seeder takes the folder);
# every seed fits the fuzzer's default maximum input length.
# The readers' own messages about damaged input are dropped (-close_fd_mask=3), so that a failure's
# report is what the log ends with; libFuzzer and the sanitizers keep writing to a copy of stderr.
# A single allocation above ZQREADER_FUZZ_MALLOC_MB, or a run above ZQREADER_FUZZ_RSS_MB resident,
# fails the run: a count read from the input must never size memory past what the input holds.
# 12 targets of 55 s: no more fuzz time in all than 11 targets of 60 s took (a 2-core CI runs two at a time).
set(ZQREADER_FUZZ_SECONDS 55 CACHE STRING "Seconds each fuzz target runs under CTest")
set(ZQREADER_FUZZ_MALLOC_MB 512 CACHE STRING "Largest single allocation (MiB) a fuzz run may make")
set(ZQREADER_FUZZ_RSS_MB 2048 CACHE STRING "Resident memory (MiB) a fuzz run may reach")
function(zqreader_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE;SEEDER" "" ${ARGN})
  if(NOT ZQREADER_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE zqreader_static zqreader_fixtures)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  add_test(NAME ${name}_seed COMMAND ${CMAKE_COMMAND} -DSEEDER=$<TARGET_FILE:${ARG_SEEDER}> -DCORPUS=${corpus}
    -DMAX_LEN=1048576 -P ${PROJECT_SOURCE_DIR}/cmake/seed_corpus.cmake)
  set_tests_properties(${name}_seed PROPERTIES FIXTURES_SETUP ${name}_corpus)
  add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}> -max_total_time=${ZQREADER_FUZZ_SECONDS}
    -malloc_limit_mb=${ZQREADER_FUZZ_MALLOC_MB} -rss_limit_mb=${ZQREADER_FUZZ_RSS_MB} -close_fd_mask=3
    -print_final_stats=1 ${corpus})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_corpus
    TIMEOUT 600 LABELS fuzz WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# zqreader_add_bench(name SOURCES ...): a Google Benchmark program; CTest runs it once as a smoke
# run with ZQREADER_BENCH_SMOKE=1 (the programs then use small sizes). A row that skips with an error
# (the library and its baseline disagree) fails the run: the ratio of a wrong answer means nothing.
function(zqreader_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zqreader_static zqreader_fixtures benchmark::benchmark)
  if(ZQREADER_TESTS)
    add_test(NAME ${name}_smoke COMMAND ${CMAKE_COMMAND} -E env ZQREADER_BENCH_SMOKE=1
      $<TARGET_FILE:${name}> --benchmark_min_time=0.01)
    set_tests_properties(${name}_smoke PROPERTIES LABELS bench TIMEOUT 300
      FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
