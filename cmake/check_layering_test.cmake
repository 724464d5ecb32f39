# Plants one upward route at a time in a small tree and runs the layering check on it: each route
# must fail with its line named, each allowed form must pass (run with -DCHECK=<check script>
# -DWORK=<scratch folder> -P).

cmake_policy(SET CMP0007 NEW)

# Every folder the check reads holds a harmless header.
set(folders v7plotreader_cxx v7plotreader_cxx/chain v7plotreader_cxx/derived v7plotreader_cxx/extract
            v7plotreader_cxx/raw v7plotreader_cxx/core common platform v7zqdawriter_cxx v7zqdareader_cxx hdf5
            include zqda binout)

# Each case: what it shows | file planted | its line | the text the failure names ("" = passes).
set(cases
  "raw includes the extraction items|v7plotreader_cxx/raw/planted.h|#include \"v7plotreader_cxx/extract/item_table.h\"|v7plotreader_cxx/raw/planted.h: #include"
  "a hook raw declares is defined by extract|v7plotreader_cxx/extract/planted.cpp|bool v7raw::DispatchSingleItem(V7plotReaderImpRaw& reader, int type,|defines what v7plotreader_cxx/raw declares"
  "extract opens raw's namespace to define it|v7plotreader_cxx/extract/planted.cpp|namespace v7raw {|defines what v7plotreader_cxx/raw declares"
  "a raw reader body written in extract|v7plotreader_cxx/extract/planted.cpp|V7plotReaderImpRaw::V7plotReaderImpRaw(const std::string& path) {|defines what v7plotreader_cxx/raw declares"
  "derived keeps the reader above it|v7plotreader_cxx/derived/planted.h|    void SetUpper(V7plotReaderImp* upper) override { upper_ = upper@ }|hands down or keeps the reader above"
  "the chain hands derived the part filter|v7plotreader_cxx/chain/planted.cpp|        processed_->SetUpper(part_)@|hands down or keeps the reader above"
  "derived holds a part filter through its own declaration|v7plotreader_cxx/derived/planted.h|    V7plotReaderPart* front_ = nullptr@|names a layer above"
  "raw names the item table|v7plotreader_cxx/raw/planted.h|    const zqextract::ItemTable* table_@|names a layer above"
  "derived calls the front class|v7plotreader_cxx/derived/planted.cpp|    V7plotReader::PrintMessage(text, 1)@|calls the front class"
  "extract calls raw|v7plotreader_cxx/extract/planted.cpp|    v7raw::Words(4)@|"
  "extract includes raw|v7plotreader_cxx/extract/planted.h|#include \"v7plotreader_cxx/raw/item_source.h\"|"
  "a use of a raw name at namespace scope|v7plotreader_cxx/extract/planted.cpp|const int kWords = v7raw::Words(4)@|"
  "a layer ignores SetUpper|v7plotreader_cxx/derived/planted.h|    void SetUpper(V7plotReaderImp*) override {}|"
  "a comment names the part filter|v7plotreader_cxx/derived/planted.h|// asked through V7plotReaderPart's request|"
  "derived asks the chain's tool for a length|v7plotreader_cxx/derived/planted.cpp|    return GetTool()->GetDataLength(type, param)@|asks a handed tool for a length"
  "the pre-check asks its handed tool for a length|v7plotreader_cxx/derived/planted.cpp|    return m_tool->GetDataLength(type, param)@|asks a handed tool for a length"
  "derived counts through a tool of its own|v7plotreader_cxx/derived/planted.cpp|    return counts_.GetDataLength(type, param)@|"
  "the chain's front filter asks the chain's tool|v7plotreader_cxx/chain/planted.cpp|    return m_tool->GetDataLength(type, param)@|"
  "derived opens the chain's namespace|v7plotreader_cxx/derived/planted.h|namespace zqchain {|defines what v7plotreader_cxx/chain declares"
  "core opens the derived layer's namespace|v7plotreader_cxx/core/planted.h|namespace zqderived {|defines what v7plotreader_cxx/derived declares"
  "derived names the chain's namespace|v7plotreader_cxx/derived/planted.cpp|    zqchain::ElementRuns(part, numbers, 4)@|names a layer above"
  "raw names the extraction's namespace|v7plotreader_cxx/raw/planted.cpp|    zqextract::TimeHistoryRepeatTwin(type)@|names a layer above"
  "the chain names the derived layer's namespace|v7plotreader_cxx/chain/planted.cpp|    zqderived::IsNodeType(type)@|")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 what)
  list(GET parts 1 file)
  list(GET parts 2 line)
  list(GET parts 3 expected)
  string(REPLACE "@" ";" line "${line}")
  set(tree "${WORK}/tree")
  file(REMOVE_RECURSE "${tree}")
  foreach(folder IN LISTS folders)
    file(WRITE "${tree}/${folder}/base.h" "#pragma once\n")
  endforeach()
  file(WRITE "${tree}/${file}" "${line}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${tree} -P "${CHECK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${what}: refused\n${out}")
    endif()
  else()
    string(FIND "${out}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${what}: not refused with '${expected}'\n${out}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}/tree")

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
