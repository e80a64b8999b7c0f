/*
 * Checks the text side of the settings: suggesting a known key for a mistyped one, splitting INI
 * text into groups, entries and bad lines, and keeping the shipped documents equal to what the
 * settings table generates. The document comparison reads files from the source tree named by
 * QUORIX_SOURCE_DIR, so a change to the table fails here until the documents are renewed. The
 * remaining tests need no files.
 */
#include "settings/IniScan.h"
#include "settings/NameSuggestion.h"
#include "settings/SettingsDoc.h"
#include "settings/SettingsTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the line endings as they are on disk, since the text is compared byte for
// byte. A file that cannot be opened gives an empty string, not an error.
std::string ReadSource(const std::string& strName)
{
    std::ifstream file(std::string(QUORIX_SOURCE_DIR) + "/" + strName, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(NameSuggestion, NearNamesAreSuggestedAndFarOnesNot)
{
    const std::string_view keys[] = {"Port", "PassivePortMin", "PassivePortMax", "MaxUsers", "WelcomeMsg", "TlsKey"};
    struct Case
    {
        const char* szGiven;
        const char* szSuggested;
    };
    // A difference of case alone still finds the key, and so do small slips: Prot has two letters
    // swapped, Welcome lacks the last three of WelcomeMsg. PassivePortMinimum is four letters
    // longer than PassivePortMin, and that is already too far.
    const Case cases[] = {
        {"Prot", "Port"},
        {"port", "Port"},
        {"Pot", "Port"},
        {"MaxUser", "MaxUsers"},
        {"maxusers", "MaxUsers"},
        {"Welcome", "WelcomeMsg"},
        {"PassivPortMax", "PassivePortMax"},
        {"TLSKey", "TlsKey"},
        {"Frobnicate", ""},
        {"Pt", ""},
        {"", ""},
        {"PassivePortMinimum", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuggestName(c.szGiven, keys), c.szSuggested) << c.szGiven;
}

TEST(IniScan, LinesAreTakenApartAsTheStoreReadsThem)
{
    const SIniScan scan = ScanIni("Before=1\n"
                                  "; comment\n"
                                  "  # another = comment\n"
                                  "[Settings]\r\n"
                                  "  Port = 21 \n"
                                  "Long=one \\\n"
                                  "NotAKey=still the value of Long\n"
                                  "Escaped%20Key=x\n"
                                  "no equals sign\n"
                                  "[Unclosed\n"
                                  "=no key\n"
                                  "[Other]\n"
                                  "After=2");
    ASSERT_EQ(scan.m_Groups.size(), 2u);
    EXPECT_EQ(scan.m_Groups[0].m_strName, "Settings");
    EXPECT_EQ(scan.m_Groups[0].m_nLine, 4);
    EXPECT_EQ(scan.m_Groups[1].m_strName, "Other");
    std::vector<std::string> entries;
    for (const SIniScan::SEntry& entry : scan.m_Entries)
        entries.push_back(std::to_string(entry.m_nLine) + " " + std::to_string(entry.m_nGroup) + " " + entry.m_strKey);
    // Each string is line number, group index and key. Before stands ahead of the first header and
    // so has group -1; the %20 in a key is read as a space.
    EXPECT_EQ(entries,
              (std::vector<std::string>{"1 -1 Before", "5 0 Port", "6 0 Long", "8 0 Escaped Key", "13 1 After"}));
    std::vector<int> bad;
    for (const SIniScan::SBadLine& line : scan.m_BadLines)
        bad.push_back(line.m_nLine);
    EXPECT_EQ(bad, (std::vector<int>{9, 10, 11}));
}

// What the README, the manual page and the sample file say about the
// settings is what the table holds (quorix-settings-doc update brings them
// up to date).
TEST(SettingsDocuments, EveryDocumentShowsTheTable)
{
    std::string strPart;
    ASSERT_TRUE(FramedPart(ReadSource("README.md"), README_FRAME, strPart));
    EXPECT_EQ(strPart, SettingsMarkdownTable());
    ASSERT_TRUE(FramedPart(ReadSource("packaging/quorix-ftpd.conf.5"), MAN_PAGE_FRAME, strPart));
    EXPECT_EQ(strPart, SettingsManPageList());
    EXPECT_EQ(ReadSource("packaging/quorix-ftpd.conf"), SampleSettingsFile());
}

TEST(SettingsDocuments, EveryValueOfTheHeadlessProgramIsInItsManualAndSample)
{
    const std::string strManual = SettingsManPageList();
    const std::string strSample = SampleSettingsFile();
    for (const SSetting& setting : SettingsTable()) {
        // Checked in both directions: a setting the headless program uses must be there, and one
        // it does not use must be absent.
        const bool bHeadless = setting.IsUsedBy(SETTING_HEADLESS);
        // The newline closes the name, so a key that is only the beginning of a longer one does
        // not match it.
        EXPECT_EQ(strManual.find(".B " + std::string(setting.m_szKey) + "\n") != std::string::npos, bHeadless)
            << setting.m_szKey;
        EXPECT_EQ(strSample.find("\n#" + std::string(setting.m_szKey) + "=") != std::string::npos, bHeadless)
            << setting.m_szKey;
    }
}

TEST(SettingsDocuments, AFramedPartIsFoundAndReplaced)
{
    const SDocumentFrame frame{"<begin>", "<end>"};
    std::string strDocument = "intro\n<begin>\nold\n<end>\noutro\n";
    std::string strPart;
    ASSERT_TRUE(FramedPart(strDocument, frame, strPart));
    EXPECT_EQ(strPart, "old\n");
    ASSERT_TRUE(ReplaceFramedPart(strDocument, frame, "new 1\nnew 2\n"));
    EXPECT_EQ(strDocument, "intro\n<begin>\nnew 1\nnew 2\n<end>\noutro\n");
    // The markers survive an empty replacement, so the part can still be found and filled again.
    ASSERT_TRUE(ReplaceFramedPart(strDocument, frame, ""));
    EXPECT_EQ(strDocument, "intro\n<begin>\n<end>\noutro\n");
    ASSERT_TRUE(FramedPart(strDocument, frame, strPart));
    EXPECT_EQ(strPart, "");
    EXPECT_FALSE(FramedPart("no frame here", frame, strPart));
}
