# Runs the ISPG example host on a sample with 8-byte and one with 4-byte times; every state's time
# must be printed as planted (1 + 0.125 * state).
#   cmake -DHOST=<ispg_summary> -DSAMPLE_ISPG=<sample writer> -DWORK=<scratch folder> -P ispg_summary_times.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(width 8 4)
  if(width EQUAL 4)
    set(option 4)
  else()
    set(option "")
  endif()
  execute_process(COMMAND ${SAMPLE_ISPG} ${WORK} ${option} OUTPUT_VARIABLE archive
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${HOST} ${archive} OUTPUT_VARIABLE printed COMMAND_ERROR_IS_FATAL ANY)
  foreach(expected "state 1 \\(ist 0\\): cycle 0, time 1," "state 2 \\(ist 1\\): cycle 100, time 1.125,"
                   "state 3 \\(ist 2\\): cycle 200, time 1.25,")
    if(NOT printed MATCHES "${expected}")
      message(FATAL_ERROR "times of ${width} bytes: no line matching \"${expected}\" in:\n${printed}")
    endif()
  endforeach()
endforeach()
