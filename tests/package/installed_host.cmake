# Installs the built library into a fresh prefix and builds the example hosts against the installed
# package, as a user's project does: through find_package, and one of them through pkg-config.
# Runs the hosts that need no plot family, the ISPG and binout ones on sample files.
#   cmake -DBUILD_DIR=<library build> -DWORK=<scratch folder> -DEXAMPLES=<examples folder>
#         -DCXX=<C++ compiler> -DHOST_FLAGS=<flags> -DSAMPLE_ISPG=<sample writer>
#         -DSAMPLE_BINOUT=<sample writer> [-DCLANGXX=<clang++>] -P installed_host.cmake
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " shown "${ARGV}")
    message(FATAL_ERROR "failed (${rc}): ${shown}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

run(${CMAKE_COMMAND} -S ${EXAMPLES} -B ${WORK}/examples -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK}/examples -j 2)

run(${WORK}/examples/print_version)

# A host that sets no language standard gets the C++17 the headers need from the package's target,
# also from a compiler whose own default is older (clang++ 14 defaults to C++14).
if(CLANGXX)
  set(bare ${WORK}/no_standard)
  file(WRITE ${bare}/CMakeLists.txt "cmake_minimum_required(VERSION 3.18)
project(no_standard CXX)
find_package(zqreader REQUIRED)
add_executable(no_standard \"${EXAMPLES}/print_version.cpp\")
target_link_libraries(no_standard PRIVATE zqreader::zqreader)
")
  run(${CMAKE_COMMAND} -S ${bare} -B ${bare}/build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_CXX_COMPILER=${CLANGXX} "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${bare}/build)
  run(${bare}/build/no_standard)
endif()
file(MAKE_DIRECTORY ${WORK}/sample)
execute_process(COMMAND ${SAMPLE_ISPG} ${WORK}/sample OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
run(${WORK}/examples/ispg_summary ${archive})
execute_process(COMMAND ${SAMPLE_BINOUT} ${WORK}/sample OUTPUT_VARIABLE member OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
run(${WORK}/examples/binout_summary ${member})

# pkg-config: the file must lead a plain compiler call to the headers and the library.
file(GLOB_RECURSE pc_files ${prefix}/zqreader.pc)
if(NOT pc_files)
  message(FATAL_ERROR "no zqreader.pc installed below ${prefix}")
endif()
list(GET pc_files 0 pc)
get_filename_component(pc_dir ${pc} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND pkg-config --cflags --libs zqreader OUTPUT_VARIABLE flags
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")
execute_process(COMMAND pkg-config --variable=libdir zqreader OUTPUT_VARIABLE libdir
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
run(${CXX} -std=c++17 ${host_flags} ${EXAMPLES}/print_version.cpp ${flags} -Wl,-rpath,${libdir}
  -o ${WORK}/print_version_pc)
run(${WORK}/print_version_pc)
