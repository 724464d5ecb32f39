# Writes a fuzz target's seed corpus and fails when a seed is longer than libFuzzer feeds whole
# (its default maximum input length), since the fuzzer would only ever see the seed's head.
#   cmake -DSEEDER=<seed program> -DCORPUS=<folder> -DMAX_LEN=<bytes> -P seed_corpus.cmake
execute_process(COMMAND ${SEEDER} ${CORPUS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SEEDER} failed (${rc})")
endif()
file(GLOB seeds ${CORPUS}/*)
set(long)
foreach(seed ${seeds})
  file(SIZE ${seed} bytes)
  if(bytes GREATER MAX_LEN)
    list(APPEND long "${seed} (${bytes} bytes)")
  endif()
endforeach()
if(long)
  string(REPLACE ";" "\n  " long "${long}")
  message(FATAL_ERROR "seeds longer than ${MAX_LEN} bytes:\n  ${long}")
endif()
