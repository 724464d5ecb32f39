# Fails when a file includes a layer it must not (run with -DROOT=<source tree> -P).
#
# The plot reader's layers, from the top down: the front class (the reader's top folder), the
# chain of decorators, the derived results (with the availability pre-check and the part index
# under them), the extraction items, the raw reader, then the floor: the shared tables (common/),
# the reader's shared facts (core/) and the platform layer. A file includes its own layer and those
# below it, never one above, so the folders form no cycle. The raw reader reaches the extraction
# items through its dispatch hook only.
#
# Each layer: its folder, "flat" when its subfolders are layers of their own, and the include
# path that names it.
set(layers
  "v7plotreader_cxx@flat@v7plotreader_cxx/[A-Za-z0-9_]+\\.h"
  "v7plotreader_cxx/chain@deep@v7plotreader_cxx/chain/"
  "v7plotreader_cxx/derived@deep@v7plotreader_cxx/derived/"
  "v7plotreader_cxx/extract@deep@v7plotreader_cxx/extract/"
  "v7plotreader_cxx/raw@deep@v7plotreader_cxx/raw/"
  "common@deep@common/"
  "v7plotreader_cxx/core@deep@v7plotreader_cxx/core/"
  "platform@deep@platform/")

# The readers and writers beside the plot reader reach it through the front and the floor only;
# the archive readers and the shared helpers include nothing of the archive writer.
set(insides "v7plotreader_cxx/(chain|derived|extract|raw)/")
set(rules
  "v7zqdawriter_cxx@deep@${insides}"
  "v7zqdareader_cxx@deep@${insides}"
  "hdf5@deep@${insides}"
  "v7zqdareader_cxx@deep@v7zqdawriter_cxx/"
  "common@deep@v7zqdawriter_cxx/")

# The public headers stand alone: they include one another and the standard library only. The
# archive library sits on the floor (it may use the shared facts and the platform layer); the
# binout reader reaches files through the archive library and the platform layer only.
set(projectFolders "(v7plotreader_cxx|v7zqdareader_cxx|v7zqdawriter_cxx|hdf5|binout|zqda|common|platform)/")
set(readersAndWriters "(v7plotreader_cxx/(chain|derived|extract|raw)/|v7plotreader_cxx/[A-Za-z0-9_]+\\.h|v7zqdareader_cxx/|v7zqdawriter_cxx/|hdf5/|binout/)")
list(APPEND rules
  "include@deep@${projectFolders}"
  "zqda@deep@${readersAndWriters}"
  "binout@deep@(v7plotreader_cxx/|v7zqdareader_cxx/|v7zqdawriter_cxx/|hdf5/)")

set(above "")
foreach(layer IN LISTS layers)
  string(REPLACE "@" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(GET parts 1 depth)
  list(GET parts 2 names)
  foreach(banned IN LISTS above)
    list(APPEND rules "${folder}@${depth}@${banned}")
  endforeach()
  list(APPEND above "${names}")
endforeach()

set(found "")
foreach(rule IN LISTS rules)
  string(REPLACE "@" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 depth)
  list(GET parts 2 banned)
  if(depth STREQUAL "flat")
    file(GLOB sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  else()
    file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  endif()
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

# Calls run one way too: below the front class nothing calls the front class's own operations
# (texts reach the host through the message sink on the floor).
foreach(folder v7plotreader_cxx/chain v7plotreader_cxx/derived v7plotreader_cxx/extract v7plotreader_cxx/raw
               v7plotreader_cxx/core common platform zqda binout)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*[^/ \t].*V7plotReader(Access)?::[A-Za-z]")
    if(lines)
      file(RELATIVE_PATH name "${ROOT}" "${source}")
      list(APPEND found "${name} calls the front class: ${lines}")
    endif()
  endforeach()
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "includes or calls across layers:\n  ${found}")
endif()
