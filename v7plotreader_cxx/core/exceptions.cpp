#include <zqreader/exceptions.h>

// Out-of-line destructors give each class one type identity across the library boundary, so a
// host catches what the library throws.
V7plotException::~V7plotException() = default;
V7plotExceptionRaw::~V7plotExceptionRaw() = default;
V7plotExceptionProcess::~V7plotExceptionProcess() = default;
V7plotExceptionSinglePart::~V7plotExceptionSinglePart() = default;
V7plotExceptionMultiPart::~V7plotExceptionMultiPart() = default;
ZQDAWriterException::~ZQDAWriterException() = default;
V7ISPGReaderException::~V7ISPGReaderException() = default;
