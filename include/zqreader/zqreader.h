#pragma once

// The whole public interface of the library.
#include <zqreader/export.h>
#include <zqreader/version.h>
#include <zqreader/datatypes.h>
#include <zqreader/records.h>
#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/tool.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/ispg_reader.h>
#include <zqreader/zqda.h>
#include <zqreader/writer_config.h>
#include <zqreader/binout.h>
#include <zqreader/zqda_writer.h>
