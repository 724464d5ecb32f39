#pragma once

// Finds the members of a converted archive family beside a path and opens them as one archive.

#include <string>
#include <vector>

class ZQDAv7File {
public:
    // Throw ZQDAWriterException "files not found;" (code 10) when no member can be opened.
    explicit ZQDAv7File(const std::string& path);
    explicit ZQDAv7File(const std::wstring& path);
    ~ZQDAv7File();
    ZQDAv7File(const ZQDAv7File&) = delete;
    ZQDAv7File& operator=(const ZQDAv7File&) = delete;

    int GetHandle() const { return m_handle; }

    // The text before the last separator ("/" or "\"); "." for a bare name.
    static std::string GetDirectory(const std::string& path);
    // The family name of a path: the file name cut at its first ".", or without exactly four
    // trailing digits (never counting the first character) when it has no ".".
    static std::string GetBaseName(const std::string& path);
    // Names in the path's directory whose own base name equals the path's, in byte order.
    static std::vector<std::string> FindFiles(const std::string& path);
    // Keyword inputs, plot files and the solver's "quelbox" file share the base name but are no
    // members.
    static bool IsExcluded(const std::string& name);

private:
    void Open(const std::string& path);

    int m_handle = -1;
};
