# Fails when a layer includes one it must not (run with -DROOT=<source tree> -P): the raw reader
# core includes nothing of the extraction layer, which reaches it through its dispatch hook, and
# the archive readers and the shared helpers include nothing of the archive writer.
set(rules
  "v7plotreader_cxx/raw|extract/"
  "v7zqdareader_cxx|v7zqdawriter_cxx/"
  "common|v7zqdawriter_cxx/")

set(found "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 banned)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  if(NOT sources)
    message(FATAL_ERROR "no sources under ${ROOT}/${folder}")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*${banned}")
    if(lines)
      file(RELATIVE_PATH name "${ROOT}" "${source}")
      list(APPEND found "${name}: ${lines}")
    endif()
  endforeach()
endforeach()

if(found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "includes across layers:\n  ${found}")
endif()
