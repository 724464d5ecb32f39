#pragma once

// Converts an open plot database into a converted plot archive: the model, then the states,
// parts and variables a flat JSON configuration selects. Failures are ZQDAWriterException code 10
// (or the reader's own exception); the text is written on standard error and the same exception
// object is rethrown.

#include <memory>
#include <string>

#include <zqreader/export.h>

class V7plotReader;
class ZQDASimpleJsonWriterConfig;
class ZQDAv7WriterImp;

class ZQREADER_API ZQDAv7Wrtier {
public:
    // Opens the output archive at once; an output that cannot be opened fails WriteFile.
    // The bool is accepted and has no effect.
    ZQDAv7Wrtier(V7plotReader* reader, const char* outputPath, bool unused = false);
    ~ZQDAv7Wrtier();
    ZQDAv7Wrtier(const ZQDAv7Wrtier&) = delete;
    ZQDAv7Wrtier& operator=(const ZQDAv7Wrtier&) = delete;

    // configPath: a flat JSON writer configuration; a file that cannot be opened selects all.
    bool WriteFile(std::string configPath);
    // Replaced by WriteFile's own configuration; kept for callers that set one.
    void SetConfig(ZQDASimpleJsonWriterConfig* config);

private:
    std::unique_ptr<ZQDAv7WriterImp> m_imp;
};
