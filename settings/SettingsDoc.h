#pragma once
#include <string>

// The documents made from the settings table, so that what they say is what
// the programs read: the README's table of every value, the list of the
// headless program's values in quorix-ftpd.conf(5), and the commented sample
// settings file installed as /etc/quorix-ftpd/quorix-ftpd.conf.
std::string SettingsMarkdownTable();
std::string SettingsManPageList();
std::string SampleSettingsFile();

// The lines that frame a made part inside a hand-written document.
struct SDocumentFrame
{
    const char* m_szBegin;
    const char* m_szEnd;
};
inline constexpr SDocumentFrame README_FRAME = {"<!-- settings table: made by quorix-settings-doc -->",
                                                "<!-- end of settings table -->"};
inline constexpr SDocumentFrame MAN_PAGE_FRAME = {".\\\" settings: made by quorix-settings-doc",
                                                  ".\\\" end of settings"};

// The part of strDocument between the frame's lines (each on a line of its
// own); FALSE when the frame is not there.
bool FramedPart(const std::string& strDocument, const SDocumentFrame& frame, std::string& strPart);
// strDocument with that part replaced; FALSE when the frame is not there.
bool ReplaceFramedPart(std::string& strDocument, const SDocumentFrame& frame, const std::string& strPart);
