// quorix-settings-doc: prints the documents made from the settings table, or
// brings the project's copies up to date (a test checks that they are).
#include "settings/SettingsDoc.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads in binary, so line breaks arrive unchanged. The result is the state of the file stream,
// not of the string stream, so an empty file counts as read and one that cannot be opened does
// not.
bool ReadFile(const std::string& strPath, std::string& strText)
{
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    strText = text.str();
    return static_cast<bool>(file);
}

// Replaces the whole file; truncating it means a shorter text leaves no tail of the old one.
bool WriteFile(const std::string& strPath, const std::string& strText)
{
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file << strText;
    return static_cast<bool>(file);
}

bool UpdateFramed(const std::string& strPath, const SDocumentFrame& frame, const std::string& strPart)
{
    std::string strText;
    // The steps run left to right and stop at the first failure, so a file that cannot be read or
    // lacks its frame is not written.
    if (!ReadFile(strPath, strText) || !ReplaceFramedPart(strText, frame, strPart) || !WriteFile(strPath, strText)) {
        std::fprintf(stderr, "quorix-settings-doc: cannot update %s\n", strPath.c_str());
        return false;
    }
    return true;
}

int Update(const std::string& strSource)
{
    bool bOk = UpdateFramed(strSource + "/README.md", README_FRAME, SettingsMarkdownTable());
    // The call stands before "&& bOk", so each document is attempted even when an earlier one
    // failed, and one failure still makes the exit code 1.
    bOk = UpdateFramed(strSource + "/packaging/quorix-ftpd.conf.5", MAN_PAGE_FRAME, SettingsManPageList()) && bOk;
    bOk = WriteFile(strSource + "/packaging/quorix-ftpd.conf", SampleSettingsFile()) && bOk;
    return bOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string strWhat = argc > 1 ? argv[1] : "";
    if (strWhat == "markdown" && argc == 2)
        std::fputs(SettingsMarkdownTable().c_str(), stdout);
    else if (strWhat == "man" && argc == 2)
        std::fputs(SettingsManPageList().c_str(), stdout);
    else if (strWhat == "sample" && argc == 2)
        std::fputs(SampleSettingsFile().c_str(), stdout);
    else if (strWhat == "update" && argc == 3)
        return Update(argv[2]);
    else {
        // A wrong word and a wrong number of arguments both end here with 2, which keeps misuse
        // apart from the 1 of a failed update.
        std::fputs("Usage: quorix-settings-doc markdown | man | sample | update SOURCE_FOLDER\n", stderr);
        return 2;
    }
    return 0;
}
