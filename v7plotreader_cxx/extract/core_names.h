#pragma once
// The request record and what travels with it belong to the reader's shared facts (core/); the
// items name them as their own.

#include "v7plotreader_cxx/core/block_pass.h"
#include "v7plotreader_cxx/core/request.h"

namespace zqextract {

using zqreader::BlockPass;
using zqreader::ElementSelection;
using zqreader::KeptWalk;
using zqreader::PieceSink;
using zqreader::Request;
using zqreader::RequestReader;

}  // namespace zqextract
