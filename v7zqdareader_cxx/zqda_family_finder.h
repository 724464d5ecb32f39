#pragma once

// Finds the members of a converted archive family beside a path and opens them as one archive.

#include <string>
#include <vector>

class ZQDAv7File {
public:
    // Throw ZQDAWriterException "files not found;" (code 10), followed by the file and what is
    // wrong with it ("files not found; "<path>" is a folder;"), when no member can be opened.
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
    // The members of the path's own family in its directory, in byte order: the file the path names
    // and its numbered members ("model.out%001"); a name numbered with four digits and no "."
    // ("case0001") stands for its numbered siblings ("case0002") and their members as well. Other
    // files that share the base name ("model.zqda" beside "model.txt") belong to other families.
    static std::vector<std::string> FindFiles(const std::string& path);
    // Whether `name` is a member of the family of the file named `pathName` (both without folder).
    static bool IsOwnMember(const std::string& name, const std::string& pathName);
    // Keyword inputs, plot files and the solver's "quelbox" file share the base name but are no
    // members.
    static bool IsExcluded(const std::string& name);

private:
    void Open(const std::string& path);

    int m_handle = -1;
};
