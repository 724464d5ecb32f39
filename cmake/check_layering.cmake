# Fails when a file includes, names or supplies a layer it must not (run with -DROOT=<source tree> -P).
#
# The plot reader's layers, from the top down: the front class (the reader's top folder), the
# chain of decorators, the derived results (with the availability pre-check and the part index
# under them), the extraction items, the raw reader, then the floor: the shared tables (common/),
# the reader's shared facts (core/) and the platform layer. A file includes its own layer and those
# below it, never one above, so the folders form no cycle. Calls run the same way: what a layer
# needs from the items above it (the raw reader's items, the part index of a user id) is handed
# to it when the chain is built or comes with the request.
#
# Each layer: its folder, "flat" when its subfolders are layers of their own, the include path
# that names it, and the names it owns (its classes and namespace; empty where they are shared).
# A namespace names its home: it is opened, and its functions are defined, in its layer's folder.
cmake_policy(SET CMP0007 NEW)  # a layer without names of its own keeps its empty last field
set(layers
  "v7plotreader_cxx@flat@v7plotreader_cxx/[A-Za-z0-9_]+\\.h@"
  "v7plotreader_cxx/chain@deep@v7plotreader_cxx/chain/@V7plotReader(Facade|Version|Part|MultiPart|PartFilterBase)|zqchain"
  "v7plotreader_cxx/derived@deep@v7plotreader_cxx/derived/@V7plotReaderProcessedData|V7plotReaderCheckFileType|PartProxy|zqderived"
  "v7plotreader_cxx/extract@deep@v7plotreader_cxx/extract/@ItemTable|ItemCall|zqextract"
  "v7plotreader_cxx/raw@deep@v7plotreader_cxx/raw/@v7raw|V7plotReaderImpRaw|V7plotReaderImpRawDouble|RawModeScope"
  "common@deep@common/@"
  "v7plotreader_cxx/core@deep@v7plotreader_cxx/core/@"
  "platform@deep@platform/@")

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
set(ownersAbove "")
set(names "")
foreach(layer IN LISTS layers)
  string(REPLACE "@" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(GET parts 1 depth)
  list(GET parts 2 path)
  list(GET parts 3 owned)
  foreach(banned IN LISTS above)
    list(APPEND rules "${folder}@${depth}@${banned}")
  endforeach()
  foreach(banned IN LISTS ownersAbove)
    list(APPEND names "${folder}@${depth}@${banned}")
  endforeach()
  list(APPEND above "${path}")
  if(owned)
    list(APPEND ownersAbove "${owned}")
    list(APPEND homes "${folder}@${owned}")
  endif()
endforeach()

# Sources of a folder: the folder alone when its subfolders are layers of their own.
function(layer_sources out folder depth)
  if(depth STREQUAL "flat")
    file(GLOB sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  else()
    file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  endif()
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

set(found "")
# Adds the lines of `source` that match `regex` to what was found, with `what` they show.
function(flag source regex what)
  file(STRINGS "${source}" lines REGEX "${regex}")
  if(lines)
    file(RELATIVE_PATH name "${ROOT}" "${source}")
    list(APPEND found "${name}${what}: ${lines}")
    set(found "${found}" PARENT_SCOPE)
  endif()
endfunction()

# A name in code, not in a comment line: what stands before it on the line ends in a character
# that does not continue a name.
set(code "^[ \t]*([^/* \tA-Za-z0-9_]|[^/* \t].*[^A-Za-z0-9_])?")
foreach(rule IN LISTS rules)
  string(REPLACE "@" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 depth)
  list(GET parts 2 banned)
  layer_sources(sources "${folder}" "${depth}")
  if(NOT sources)
    message(FATAL_ERROR "no sources under ${ROOT}/${folder}")
  endif()
  foreach(source IN LISTS sources)
    flag("${source}" "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*${banned}" "")
  endforeach()
endforeach()

# Calls run one way too: below the front class nothing calls the front class's own operations
# (texts reach the host through the message sink on the floor).
foreach(folder v7plotreader_cxx/chain v7plotreader_cxx/derived v7plotreader_cxx/extract v7plotreader_cxx/raw
               v7plotreader_cxx/core common platform zqda binout)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  foreach(source IN LISTS sources)
    flag("${source}" "${code}V7plotReader(Access)?::[A-Za-z]" " calls the front class")
  endforeach()
endforeach()

# Below the chain a length is counted by a tool the layer set to ask itself or the layer below:
# a tool handed down asks the reader its owner set (the chain's front), so a length asked through
# it would run up.
foreach(folder v7plotreader_cxx/derived v7plotreader_cxx/extract v7plotreader_cxx/raw)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  foreach(source IN LISTS sources)
    flag("${source}"
         "${code}(GetTool[ \t]*\\([ \t]*\\)|[A-Za-z0-9_]*[Tt]ool[A-Za-z0-9_]*)[ \t]*->[ \t]*GetDataLength[ \t]*\\("
         " asks a handed tool for a length")
  endforeach()
endforeach()

# A lower layer names nothing a layer above owns, even through a declaration of its own: a
# class above is reached only through an object handed down as an interface of the lower layer.
# (Comment lines are not code.)
foreach(rule IN LISTS names)
  string(REPLACE "@" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 depth)
  list(GET parts 2 owned)
  layer_sources(sources "${folder}" "${depth}")
  foreach(source IN LISTS sources)
    flag("${source}" "${code}(${owned})([^A-Za-z0-9_]|$)" " names a layer above")
  endforeach()
endforeach()

# A layer's own names get their bodies in its own folder: a body written elsewhere (in a layer
# above, as a hook the layer declares and calls) would be a call running up.
set(library v7plotreader_cxx v7zqdareader_cxx v7zqdawriter_cxx hdf5 zqda binout common platform include)
foreach(home IN LISTS homes)
  string(REPLACE "@" ";" parts "${home}")
  list(GET parts 0 folder)
  list(GET parts 1 owned)
  foreach(area IN LISTS library)
    file(GLOB_RECURSE sources "${ROOT}/${area}/*.h" "${ROOT}/${area}/*.cpp" "${ROOT}/${area}/*.c")
    foreach(source IN LISTS sources)
      string(FIND "${source}" "${ROOT}/${folder}/" inside)
      if(inside EQUAL 0)
        continue()
      endif()
      # A definition starts in the first column with the owner's qualified name (no "=" before it:
      # that is a use), or opens the owner's namespace.
      flag("${source}"
           "(^([A-Za-z_][^=;(]*[^A-Za-z0-9_:=;(])?(${owned})::~?[A-Za-z_][A-Za-z0-9_<>, ]*[ \t]*\\()|(^[ \t]*namespace[ \t]+(${owned})([^A-Za-z0-9_]|$))"
           " defines what ${folder} declares")
    endforeach()
  endforeach()
endforeach()

# The published decorator's SetUpper hands a layer the reader above it; the plot reader's layers
# ignore it (an unnamed parameter) and the chain never hands one down.
foreach(area v7plotreader_cxx)
  file(GLOB_RECURSE sources "${ROOT}/${area}/*.h" "${ROOT}/${area}/*.cpp")
  foreach(source IN LISTS sources)
    flag("${source}" "SetUpper[ \t]*\\([^)]*[A-Za-z0-9_][ \t]*\\)" " hands down or keeps the reader above")
  endforeach()
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "includes or calls across layers:\n  ${found}")
endif()
