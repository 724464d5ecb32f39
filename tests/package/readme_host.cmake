# The README's first host, as a newcomer follows it: its two files and its commands, taken from the
# README's marked blocks and run verbatim (bash, one shell per way of building) in a folder laid out
# as the README says: the clone's root holding the demo's install and sample, the host's folder
# beside it. Each way must print what the README shows.
#   cmake -DBUILD_DIR=<library build> -DWORK=<scratch folder> -DREADME=<README.md>
#         -DSAMPLE_PLOT=<sample plot writer> -P readme_host.cmake

# The text of the fenced block that follows the marker `<!-- ${marker}:` in the README.
function(readme_block readme marker out)
  string(FIND "${readme}" "<!-- ${marker}:" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md has no block marked \"${marker}\"")
  endif()
  string(SUBSTRING "${readme}" ${at} -1 rest)
  string(FIND "${rest}" "```" fence)
  string(SUBSTRING "${rest}" ${fence} -1 rest)
  string(FIND "${rest}" "\n" line_end)
  math(EXPR body_start "${line_end} + 1")
  string(SUBSTRING "${rest}" ${body_start} -1 rest)
  string(FIND "${rest}" "```" close)
  string(SUBSTRING "${rest}" 0 ${close} body)
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

file(READ ${README} readme)
readme_block("${readme}" "first_host.cpp" source)
readme_block("${readme}" "CMakeLists.txt" lists)
readme_block("${readme}" "from the clone's root" from_root)
readme_block("${readme}" "from the host's folder" with_cmake)
readme_block("${readme}" "from the host's folder, with pkg-config" with_pkg_config)
readme_block("${readme}" "the host's output" expected)

file(REMOVE_RECURSE ${WORK})
set(clone ${WORK}/clone)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${clone}/build/demo/install
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${clone}/build/demo/sample)
execute_process(COMMAND ${SAMPLE_PLOT} ${clone}/build/demo/sample OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${WORK}/first_host/first_host.cpp "${source}")
file(WRITE ${WORK}/first_host/CMakeLists.txt "${lists}")

# Nothing of this shell's own settings may help the README's commands.
unset(ENV{ZQREADER})
unset(ENV{SAMPLE})
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{CMAKE_PREFIX_PATH})
unset(ENV{LD_LIBRARY_PATH})
foreach(way with_cmake with_pkg_config)
  execute_process(COMMAND bash -euo pipefail -c "${from_root}${${way}}" WORKING_DIRECTORY ${clone}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the README's commands (${way}) failed (${rc}):\n${out}\n${err}")
  endif()
  string(LENGTH "${out}" out_length)
  string(LENGTH "${expected}" expected_length)
  set(tail "")
  if(out_length GREATER_EQUAL expected_length)
    math(EXPR from "${out_length} - ${expected_length}")
    string(SUBSTRING "${out}" ${from} -1 tail)
  endif()
  if(NOT tail STREQUAL expected)
    message(FATAL_ERROR "the first host (${way}) printed\n${out}\nnot what the README shows:\n${expected}")
  endif()
endforeach()
