#pragma once

// The whole public interface of the library.
#include <zqreader/export.h>
#include <zqreader/version.h>
