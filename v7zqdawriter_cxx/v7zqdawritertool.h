#pragma once

// The archive writer's utilities: its exception, the helpers it shares with the archive readers,
// and its checked read of the plot reader.

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "common/archive_helpers.h"

class V7plotReader;

// V7plotReader::GetData in single precision where the item is expected to be there.
bool GetDataChecked(V7plotReader* reader, V7P_DataType type, char* buffer, V7P_Parameter param);
