// The listings of MLSD, MLST and NLST: the facts of each entry, the perm
// fact as the account's grants decide it, and the names.
#include "accounts/AccountStore.h"
#include "accounts/MachineListing.h"
#include "accounts/NameList.h"
#include "tests/accounts/AccountBuilders.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const time_t JAN_02_2020 = 1577934245; // 2020-01-02 03:04:05 UTC

std::vector<std::string> SortedLines(const std::string& strText)
{
    std::vector<std::string> lines = SplitLines(strText);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Home (download and upload only) holding a file, a plain folder and a
// folder with a grant of its own (every right); an alias on a folder
// elsewhere (download only).
class MachineListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Home.WriteFile("notes.txt", "abc");
        m_Home.MakeDir("plain");
        m_Home.MakeDir("open");
        m_Elsewhere.WriteFile("inside.bin", "12345");
        for (const std::string& strPath : {m_Home / "notes.txt", m_Home / "plain", m_Home / "open",
                                           m_Elsewhere / "inside.bin", Trimmed(m_Elsewhere.Path())})
            ASSERT_TRUE(SetModifiedTime(strPath, JAN_02_2020)) << strPath;
        ASSERT_TRUE(m_Store.ReplaceUsers(
            {Account("anna", {Grant(Trimmed(m_Home.Path()), "", "DU", true), Grant(m_Home / "open", "", "DURXM"),
                              Grant(Trimmed(m_Elsewhere.Path()), "pub", "D")})}));
        m_Store.SetFileName(m_Data / "users.dat");
    }

    static std::string Trimmed(std::string strPath)
    {
        strPath.pop_back();
        return strPath;
    }

    SListingPlace Place(const std::string& strPath)
    {
        SListingPlace place;
        EXPECT_EQ(m_Store.ResolveListing("anna", "/", strPath, place), PATH_OK) << strPath;
        return place;
    }

    std::string Entry(const std::string& strPath, uint32_t nFacts = FACTS_ALL)
    {
        std::string strLine;
        EXPECT_TRUE(FormatMachineEntry(Place(strPath), nFacts, strPath, strLine)) << strPath;
        return strLine;
    }

    CTempDir m_Home, m_Elsewhere, m_Data;
    CAccountStore m_Store;
};

TEST_F(MachineListing, EntriesCarryTheirFactsAndTheRightsOfTheirGrants)
{
    EXPECT_EQ(SortedLines(FormatMachineListing(Place("/"), FACTS_ALL)),
              (std::vector<std::string>{
                  "type=dir;modify=20200102030405;perm=cel; plain",
                  // the open folder is entered, listed and filled by its own
                  // grant; renaming or removing it is the home's right
                  "type=dir;modify=20200102030405;perm=celmp; open",
                  // an alias cannot be renamed or removed
                  "type=dir;modify=20200102030405;perm=el; pub",
                  "type=file;size=3;modify=20200102030405;perm=arw; notes.txt",
              }));
    EXPECT_EQ(SortedLines(FormatMachineListing(Place("/pub"), FACTS_ALL)),
              (std::vector<std::string>{"type=file;size=5;modify=20200102030405;perm=r; inside.bin"}));
}

TEST_F(MachineListing, OnePlaceIsDescribedUnderThePathShown)
{
    EXPECT_EQ(Entry("/notes.txt"), "type=file;size=3;modify=20200102030405;perm=arw; /notes.txt");
    EXPECT_EQ(Entry("/open"), "type=dir;modify=20200102030405;perm=celmp; /open");
    EXPECT_EQ(Entry("/pub"), "type=dir;modify=20200102030405;perm=el; /pub");
    EXPECT_EQ(Entry("/pub/inside.bin"), "type=file;size=5;modify=20200102030405;perm=r; /pub/inside.bin");
    EXPECT_EQ(Entry("/open", FACT_TYPE | FACT_PERM), "type=dir;perm=celmp; /open");
    EXPECT_EQ(Entry("/notes.txt", 0), " /notes.txt");
    // The root is no entry of any folder: it cannot be renamed or removed.
    std::string strRoot = Entry("/");
    EXPECT_TRUE(strRoot.starts_with("type=dir;modify=")) << strRoot;
    EXPECT_TRUE(strRoot.ends_with(";perm=cel; /")) << strRoot;
}

TEST_F(MachineListing, FactsAreChosenByName)
{
    EXPECT_EQ(DescribeFacts(FACTS_ALL), "type*;size*;modify*;perm*;");
    EXPECT_EQ(DescribeFacts(FACT_SIZE), "type;size*;modify;perm;");
    EXPECT_EQ(ParseFacts("Type;PERM;unique;"), FACT_TYPE | FACT_PERM);
    EXPECT_EQ(ParseFacts("size"), FACT_SIZE);
    EXPECT_EQ(ParseFacts(""), 0u);
    EXPECT_EQ(ChosenFacts(FACT_TYPE | FACT_MODIFY), "type;modify;");
    EXPECT_EQ(ChosenFacts(0), "");
    EXPECT_EQ(MachineTime(JAN_02_2020), "20200102030405");
}

TEST_F(MachineListing, NamesFollowThePathTheClientGave)
{
    EXPECT_EQ(SortedLines(FormatNameList(Place("/"), "")),
              (std::vector<std::string>{"notes.txt", "open", "plain", "pub"}));
    EXPECT_EQ(SortedLines(FormatNameList(Place("/pub"), "pub")), (std::vector<std::string>{"pub/inside.bin"}));
    EXPECT_EQ(SortedLines(FormatNameList(Place("/pub"), "/pub/")), (std::vector<std::string>{"/pub/inside.bin"}));
    EXPECT_EQ(FormatNameList(Place("/notes.txt"), "notes.txt"), "notes.txt\r\n");
    EXPECT_EQ(FormatNameList(Place("/plain"), ""), "");
}

} // namespace
