/*
 * Makes three documents out of the rows of the settings table, and finds or replaces a made part
 * inside a hand-written one. Each maker walks the table in its own order and returns the whole
 * text, so a new row shows up in the documents without a change here. The man page and the sample
 * file leave out rows the headless program does not use; the Markdown table has them all. The made
 * parts end with a line break, which is how the frame functions cut a part out and put it back.
 */
#include "settings/SettingsDoc.h"

#include "common/AsciiText.h"
#include "settings/SettingsTable.h"

namespace {

// A row's use holds further bits beside the two programs', so the mask comes before the
// comparison.
std::string ReadBy(const SSetting& setting)
{
    if ((setting.m_nUse & SETTING_BOTH) == SETTING_BOTH)
        return "both";
    return setting.IsUsedBy(SETTING_WINDOW) ? "window" : "quorix-ftpd";
}

// Text for roff: backslashes and hyphens escaped, no line starting with a
// control character.
std::string Roff(const std::string& strText)
{
    std::string strOut;
    for (char c : strText) {
        if (c == '\\')
            strOut += "\\e";
        else if (c == '-')
            strOut += "\\-";
        else
            strOut += c;
    }
    // A line that starts with a dot or an apostrophe is a request to roff; the zero-width \& in
    // front makes it text. Only the first character is looked at, so the text must be a single
    // line.
    if (!strOut.empty() && (strOut.front() == '.' || strOut.front() == '\''))
        strOut.insert(0, "\\&");
    return strOut;
}

// Gives the part as the half-open range from nFrom to nTo: after the line break that ends the
// opening line, up to the start of the closing line. The range is meaningful only when the result
// is TRUE.
bool FindFrame(const std::string& strDocument, const SDocumentFrame& frame, size_t& nFrom, size_t& nTo)
{
    const std::string strBegin = std::string(frame.m_szBegin) + "\n";
    const std::string strEnd = std::string("\n") + frame.m_szEnd;
    const size_t nBegin = strDocument.find(strBegin);
    if (nBegin == std::string::npos)
        return false;
    nFrom = nBegin + strBegin.size();
    // The search starts one character early, on the line break that ends the opening line, so an
    // empty part is found too: in "B\nE" with the frame lines B and E, nFrom is 2, the match is at
    // 1 and nTo is 2.
    const size_t nEnd = strDocument.find(strEnd, nFrom - 1);
    if (nEnd == std::string::npos)
        return false;
    // The line break before the closing line belongs to the part, so a replacement must end with
    // one to keep the closing line on a line of its own.
    nTo = nEnd + 1;
    return true;
}

} // namespace

std::string SettingsMarkdownTable()
{
    std::string strTable = "| Setting | Default | Values | Read by | Meaning |\n|---|---|---|---|---|\n";
    for (const SSetting& setting : SettingsTable()) {
        const std::string strDefault = DescribeSettingDefault(setting);
        // A default is set as code, except the word "empty", which describes a value and is not
        // one. The row for BlockAll begins "| `BlockAll` | `0` | 0 or 1 | both |".
        strTable += "| `" + std::string(setting.m_szKey) + "` | " +
                    (strDefault == "empty" ? strDefault : "`" + strDefault + "`") + " | " +
                    DescribeSettingType(setting) + " | " + ReadBy(setting) + " | " + setting.m_szHelp + " |\n";
    }
    return strTable;
}

std::string SettingsManPageList()
{
    std::string strList;
    for (const SSetting& setting : SettingsTable()) {
        if (!setting.IsUsedBy(SETTING_HEADLESS))
            continue;
        std::string strHelp = setting.m_szHelp;
        // The table's help texts start in lower case and have no full stop; both are put right
        // here. This needs a help text that is not empty. One that starts with a digit, such as
        // "1: ...", stays as it is.
        strHelp.front() = UpperAscii(strHelp.front());
        strList += ".TP\n.B " + std::string(setting.m_szKey) + "\n" + Roff(strHelp) + ".\n.br\n" +
                   Roff(DescribeSettingType(setting)) + "; default " + Roff(DescribeSettingDefault(setting)) + ".\n";
    }
    return strList;
}

std::string SampleSettingsFile()
{
    std::string strFile = "# The settings of quorix-ftpd, the Quorix FTP Server without a window;\n"
                          "# quorix-ftpd.conf(5) explains each.\n"
                          "#\n"
                          "# Every value below is commented out and shows its default: remove the\n"
                          "# \"#\" in front of one to set it. A value of the wrong type, an unknown name\n"
                          "# or a value outside [Settings] keeps the server from starting;\n"
                          "#     quorix-ftpd --check-config\n"
                          "# says what is wrong, and on which line. A running server reads this file\n"
                          "# again at SIGHUP (systemctl reload quorix-ftpd); a new Port needs a restart.\n"
                          "# Switches are 0 or 1 (true/false, yes/no and on/off are read too).\n"
                          "\n"
                          "[Settings]\n";
    for (const SSetting& setting : SettingsTable()) {
        if (!setting.IsUsedBy(SETTING_HEADLESS))
            continue;
        // The explanation has a space after its "#" and the setting has none, as in "#BlockAll=0",
        // so removing that one character leaves a line that can be read. The value comes from a
        // fresh CAppSettings, which holds the defaults.
        strFile += "\n# " + std::string(setting.m_szHelp) + " (" + DescribeSettingType(setting) + ")\n#" +
                   setting.m_szKey + "=" + FormatSettingValue(setting, CAppSettings()) + "\n";
    }
    return strFile;
}

bool FramedPart(const std::string& strDocument, const SDocumentFrame& frame, std::string& strPart)
{
    size_t nFrom = 0, nTo = 0;
    if (!FindFrame(strDocument, frame, nFrom, nTo))
        return false;
    strPart = strDocument.substr(nFrom, nTo - nFrom);
    return true;
}

// Changes strDocument in place, and leaves it untouched when the frame is not found.
bool ReplaceFramedPart(std::string& strDocument, const SDocumentFrame& frame, const std::string& strPart)
{
    size_t nFrom = 0, nTo = 0;
    if (!FindFrame(strDocument, frame, nFrom, nTo))
        return false;
    strDocument.replace(nFrom, nTo - nFrom, strPart);
    return true;
}
