#pragma once

// Names, element kinds, history base types and answer lengths of data types.

#include <zqreader/datatypes.h>
#include <zqreader/export.h>
#include <zqreader/records.h>

#include <string>
#include <unordered_map>

class V7plotReaderImp;

class ZQREADER_API V7plotReaderTool {
public:
    // Element kinds answered by GetElementType.
    enum ElementKind {
        kElementNone = 0,
        kElementNode = 1,
        kElementBeam = 2,
        kElementShell = 3,
        kElementTshell = 4,
        kElementSolid = 5,
        kElementSph = 6
    };

    V7plotReaderTool();
    virtual ~V7plotReaderTool();

    // The reader asked for counts (not owned).
    void SetReader(V7plotReaderImp* reader) { reader_ = reader; }

    // Enumerator name; empty for a value without a table entry.
    std::string GetTypeName(V7P_DataType type) const;
    int GetElementType(V7P_DataType type) const;
    // The type a history type is the history of; V7plotException "NO <name>!" (2) when none.
    V7P_DataType GetBaseType(V7P_DataType type) const;
    // Number of elements GetData writes, from the reader's count type; 0 when not sized.
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) const;

    // Value to name, for every value that has a name (shared by every tool, never changed).
    const std::unordered_map<int, std::string>& GetTypeNames() const;

private:
    long long AskCount(V7P_DataType countType, const V7P_Parameter& param) const;

    V7plotReaderImp* reader_ = nullptr;
};
