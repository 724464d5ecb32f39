#pragma once

// The archive writer's utilities: its exception and the helpers it shares with the archive readers.

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "common/archive_helpers.h"
