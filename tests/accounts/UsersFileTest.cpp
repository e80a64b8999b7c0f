/*
 * Checks how accounts are stored and how logins are verified, from the bytes of the users file up
 * to concurrent lookups. The file tests compare hand-built bytes with what the store writes, or
 * feed such bytes to a load and look at the accounts in force afterwards. The password tests work
 * on single accounts and on the cost written inside each verifier. Further tests cover what
 * verification leans on: a limited set of slots with working memory, the core count, page-aligned
 * memory and a cache of known logins. Tests on the shared fixture get a fresh store and folder
 * each, so none depends on another's file.
 */
#include "accounts/AccountStore.h"
#include "accounts/LoginCache.h"
#include "accounts/VerificationSlots.h"
#include "platform/MappedMemory.h"
#include "platform/UsableCores.h"
#include "tests/accounts/AccountBuilders.h"
#include "tests/support/SaveLeftovers.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <sodium.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <tuple>

namespace {

// The text is 39 characters long, so with its length byte the header takes 40 bytes. The offsets
// of 40 used further down rest on that; a changed text means changing them too.
const std::string HEADER = "Quorix Software Solutions - StoreObject";

// Encodings written out by hand, so the tests do not lean on the code under test.
std::string ShortString(const std::string& str)
{
    // One length byte is enough only up to 254 characters, because 0xFF announces a longer length
    // form. Longer strings need their prefix spelled out, as the round-trip test does.
    return std::string(1, static_cast<char>(str.size())) + str;
}

std::string Int32(uint32_t n)
{
    // The lowest byte goes first whatever the machine's own byte order: 70000 is 0x00011170 and
    // gives 70 11 01 00.
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return bytes;
}

// Takes ints rather than chars, so that values such as 0xFF can be listed in braces without a
// narrowing error.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int n : values)
        bytes.push_back(static_cast<char>(n));
    return bytes;
}

// An account with no grants: name, password, disabled flag, zero count.
std::string BareRecord(const std::string& strName, const std::string& strPassword = "")
{
    // The flag takes four bytes and the count two, so with an empty password a record is the
    // name's length plus 8 bytes. The size sums in the tests below use this.
    return ShortString(strName) + ShortString(strPassword) + Int32(0) + Bytes({0, 0});
}

class UsersFile : public ::testing::Test
{
protected:
    // Only names the file; nothing is read until a test calls LoadUsers, so a test can first write
    // the content it wants or leave the file missing.
    void SetUp() override { m_Store.SetFileName(m_Dir / "users.dat"); }
    void WriteUsersFile(const std::string& strContent) { m_Dir.WriteFile("users.dat", strContent); }
    std::string ReadUsersFile() { return m_Dir.ReadFile("users.dat"); }
    std::vector<CUser> Loaded()
    {
        std::vector<CUser> users;
        m_Store.CopyUsers(users);
        return users;
    }

    // Declared before the store, so the folder is constructed first and is still there when the
    // store is destroyed.
    CTempDir m_Dir;
    CAccountStore m_Store;
};

TEST_F(UsersFile, ExampleAccountIsStoredAsDocumented)
{
    CUser guest;
    guest.m_strName = "guest";
    guest.m_DirectoryArray.push_back(Grant("D:\\pub", "", "D", true));
    ASSERT_TRUE(m_Store.ReplaceUsers({guest}));

    // Each line of the sum follows the file's order: header, name, empty password, disabled flag,
    // a grant count of 1 in two bytes, then the grant. A grant is its folder, its alias and six
    // four-byte flags; here the first and the last, the home folder flag, are set.
    std::string expected = ShortString(HEADER) + Bytes({5}) + "guest" + Bytes({0}) + Int32(0) + Bytes({1, 0}) +
                           Bytes({6}) + "D:\\pub" + Bytes({0}) + Int32(1) + Int32(0) + Int32(0) + Int32(0) + Int32(0) +
                           Int32(1);
    EXPECT_EQ(ReadUsersFile(), expected);
}

TEST_F(UsersFile, HeaderOnlyIsFortyBytesBothWays)
{
    // An empty list still writes the header, and loading that file succeeds with no accounts.
    // There is no account count after the header: the records simply run to the end of the file.
    ASSERT_TRUE(m_Store.ReplaceUsers({}));
    std::string content = ReadUsersFile();
    EXPECT_EQ(content.size(), 40u);
    EXPECT_EQ(content, ShortString(HEADER));

    CAccountStore other;
    other.SetFileName(m_Dir / "users.dat");
    EXPECT_TRUE(other.LoadUsers());
    std::vector<CUser> users;
    other.CopyUsers(users);
    EXPECT_TRUE(users.empty());
}

// Saves one account per length case, checks the raw length prefix, then reads the file with a
// second store so that nothing can come from the first one's memory. The lengths sit on both sides
// of each change of form.
TEST_F(UsersFile, EveryFieldAndEveryStringLengthFormRoundTrips)
{
    struct LengthCase
    {
        size_t nLength;
        std::string prefix;
    };
    // Up to 254 the length is one byte. From 255 it is 0xFF and two bytes, low byte first, so 255
    // becomes FF FF 00. The long form, FF FF FF and four bytes, starts at 65534 already, although
    // that number would still fit in two bytes.
    const LengthCase cases[] = {
        {0, Bytes({0})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF}) + Int32(70000)},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.nLength);
        CUser user;
        user.m_strName = std::string(c.nLength, 'n');
        // It begins like a verifier, so the load leaves it alone. A plain password would be
        // replaced by a verifier during the load, and the comparison below would fail.
        user.m_strPassword = "$argon2id$kept-as-is";
        user.m_bAccountDisabled = true;
        CDirectory home = Grant("/srv/ftp", "", "D", true);
        home.m_bAllowUpload = true;
        // The folder is five characters longer than the name, so the grant's strings go through
        // the length forms at other values, such as 259 and 65538. Its rights differ from those of
        // the home folder, so that flags mixed up between the two grants would show.
        CDirectory other = Grant("/srv/" + std::string(c.nLength, 'd'), "alias", "RXM");
        user.m_DirectoryArray = {home, other};
        ASSERT_TRUE(m_Store.ReplaceUsers({user}));
        // The name is the first thing after the 40 header bytes, so its length prefix starts at
        // offset 40.
        EXPECT_EQ(ReadUsersFile().substr(40, c.prefix.size()), c.prefix);

        CAccountStore reloaded;
        reloaded.SetFileName(m_Dir / "users.dat");
        ASSERT_TRUE(reloaded.LoadUsers());
        CUser back;
        ASSERT_TRUE(reloaded.GetUser(user.m_strName, back));
        EXPECT_EQ(back.m_strName, user.m_strName);
        EXPECT_EQ(back.m_strPassword, user.m_strPassword);
        EXPECT_TRUE(back.m_bAccountDisabled);
        ASSERT_EQ(back.m_DirectoryArray.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const CDirectory& a = user.m_DirectoryArray[i];
            const CDirectory& b = back.m_DirectoryArray[i];
            EXPECT_EQ(b.m_strDir, a.m_strDir);
            EXPECT_EQ(b.m_strAlias, a.m_strAlias);
            EXPECT_EQ(b.m_bAllowDownload, a.m_bAllowDownload);
            EXPECT_EQ(b.m_bAllowUpload, a.m_bAllowUpload);
            EXPECT_EQ(b.m_bAllowRename, a.m_bAllowRename);
            EXPECT_EQ(b.m_bAllowDelete, a.m_bAllowDelete);
            EXPECT_EQ(b.m_bAllowCreateDir, a.m_bAllowCreateDir);
            EXPECT_EQ(b.m_bIsHomeDir, a.m_bIsHomeDir);
        }
        // Saving what was loaded gives the same bytes again.
        std::string first = ReadUsersFile();
        ASSERT_TRUE(reloaded.SaveUsers());
        EXPECT_EQ(ReadUsersFile(), first);
    }
}

// Puts the end of a record exactly at byte 4096, where a reader that works in blocks of that size
// must fetch more before it can tell the end of the file from another record. The 40 records after
// it show that reading goes on.
TEST_F(UsersFile, RecordEndingExactlyAtBufferBoundaryAndBeyondAllLoad)
{
    // 40 header bytes + 19 records of 208 bytes + one of 104 = 4096.
    std::string content = ShortString(HEADER);
    for (int i = 0; i < 19; ++i)
        content += BareRecord(std::string(199, 'a') + static_cast<char>('A' + i));
    content += BareRecord(std::string(96, 'b'));
    // 40 + 19 * 208 + 104 = 4096, where 208 is a 200-character name plus 8 and 104 is a
    // 96-character name plus 8. If the record layout changes, this stops the test before it passes
    // without testing the boundary.
    ASSERT_EQ(content.size(), 4096u);
    for (int i = 0; i < 40; ++i)
        content += BareRecord("after" + std::to_string(i));
    WriteUsersFile(content);

    EXPECT_TRUE(m_Store.LoadUsers());
    std::vector<CUser> users = Loaded();
    // 19 long names, the one that ends at the boundary and 40 after it. Indexes 19 and 59 are
    // therefore the boundary record and the last one, which also shows that file order is kept.
    ASSERT_EQ(users.size(), 60u);
    EXPECT_EQ(users[19].m_strName, std::string(96, 'b'));
    EXPECT_EQ(users[59].m_strName, "after39");
}

// A file that ends inside a record is not loaded at all: the accounts in
// force stay, and the problem says why.
TEST_F(UsersFile, ATruncatedFileIsRefusedAndTheAccountsStay)
{
    CUser third;
    third.m_strName = "third";
    third.m_DirectoryArray.push_back(Grant("/srv/third", "t", "D", true));
    CAccountStore writer;
    writer.SetFileName(m_Dir / "full.dat");
    CUser first, second;
    first.m_strName = "first";
    second.m_strName = "second";
    ASSERT_TRUE(writer.ReplaceUsers({first, second}));
    const std::string strTwo = m_Dir.ReadFile("full.dat");
    ASSERT_TRUE(writer.ReplaceUsers({first, second, third}));
    std::string full = m_Dir.ReadFile("full.dat");
    // 40 + 13 + 14 = 67, the offset where the third record begins. A file cut exactly there is a
    // complete file of two accounts.
    size_t nThirdStart = 40 + BareRecord("first").size() + BareRecord("second").size();
    const std::string strDamaged = m_Dir / "users.dat" + " is damaged (it ends inside a record)";

    // Starts one byte into the third record, since a cut at its start would load. The record is 50
    // bytes long, so the cuts run from 68 to 116, the last one missing a single byte.
    for (size_t nCut = nThirdStart + 1; nCut < full.size(); ++nCut) {
        SCOPED_TRACE(nCut);
        // Loads the two-account file before each cut, so that every pass starts from the same
        // accounts in force and its result does not hang on the pass before.
        WriteUsersFile(strTwo);
        ASSERT_TRUE(m_Store.LoadUsers());
        WriteUsersFile(full.substr(0, nCut));
        const SDataFileLoad load = m_Store.LoadUsers();
        EXPECT_FALSE(load);
        EXPECT_TRUE(load.m_bDamaged);
        EXPECT_EQ(load.m_strProblem, strDamaged);
        std::vector<CUser> users = Loaded();
        ASSERT_EQ(users.size(), 2u);
        EXPECT_EQ(users[1].m_strName, "second");
    }
    // A count far beyond what the file holds is damage, not an allocation.
    WriteUsersFile(ShortString(HEADER) + BareRecord("ok") + ShortString("big") + ShortString("") + Int32(0) +
                   Bytes({0xFF, 0xFF}) + Int32(0xFFFFFFF0));
    EXPECT_FALSE(m_Store.LoadUsers());
    EXPECT_EQ(Loaded().size(), 2u);
}

// Separates three outcomes: a missing file counts as a successful load with no accounts, a file
// with another beginning is refused, and a path that cannot be read is a failure but not damage.
// Callers can tell them apart by m_bMissing, m_bDamaged and the problem text.
TEST_F(UsersFile, AMissingFileHasNoAccountsAndAForeignOneIsRefused)
{
    const SDataFileLoad missing = m_Store.LoadUsers();
    EXPECT_TRUE(missing);
    EXPECT_TRUE(missing.m_bMissing);
    EXPECT_TRUE(Loaded().empty());

    const std::string strPath = m_Dir / "users.dat";
    // The first differs from the real header only in the case of its last letter, so the
    // comparison must be exact. The second has another ending, and the empty one leaves a single
    // zero byte before the record.
    const std::string headers[] = {"Quorix Software Solutions - StoreObjecT", "Quorix Software Solutions - Security",
                                   ""};
    for (const std::string& strHeader : headers) {
        WriteUsersFile(ShortString(strHeader) + BareRecord("someone"));
        const SDataFileLoad load = m_Store.LoadUsers();
        EXPECT_FALSE(load);
        std::string strExpected = strPath;
        strExpected += " is not a file of this server (it does not begin with \"";
        strExpected += HEADER;
        strExpected += "\")";
        EXPECT_EQ(load.m_strProblem, strExpected);
        EXPECT_TRUE(Loaded().empty());
    }
    // A file of zero bytes is not treated like a missing one: without the header it is refused.
    WriteUsersFile("");
    EXPECT_FALSE(m_Store.LoadUsers());

    ::unlink(strPath.c_str());
    // A folder in the file's place makes reading fail even for root, whom file permissions would
    // not stop.
    ASSERT_EQ(::mkdir(strPath.c_str(), 0700), 0);
    const SDataFileLoad unreadable = m_Store.LoadUsers();
    EXPECT_FALSE(unreadable);
    EXPECT_FALSE(unreadable.m_bDamaged);
    EXPECT_EQ(unreadable.m_strProblem, "cannot read " + strPath + ": Is a directory");
}

// The twins stay two records in the file, and a lookup in any case returns the earlier one. In the
// third name only ASCII letters change case between file and lookup; the ë is the same in both.
TEST_F(UsersFile, NamesMatchWithoutCaseAndTheFirstOfTwinsWins)
{
    WriteUsersFile(ShortString(HEADER) + BareRecord("Bob") + BareRecord("bob") + BareRecord("Zoë"));
    ASSERT_TRUE(m_Store.LoadUsers());
    CUser user;
    ASSERT_TRUE(m_Store.GetUser("BOB", user));
    EXPECT_EQ(user.m_strName, "Bob");
    ASSERT_TRUE(m_Store.GetUser("bob", user));
    EXPECT_EQ(user.m_strName, "Bob");
    EXPECT_TRUE(m_Store.GetUser("ZOë", user));
    CUser untouched;
    untouched.m_strName = "keep";
    // "bo" is only the beginning of a stored name and must not match. A failed lookup leaves the
    // caller's object as it was.
    EXPECT_FALSE(m_Store.GetUser("bo", untouched));
    EXPECT_EQ(untouched.m_strName, "keep");
}

TEST_F(UsersFile, PlainPasswordsBecomeVerifiersAndTheFileIsRewrittenAtOnce)
{
    WriteUsersFile(ShortString(HEADER) + BareRecord("alice", "Secret-1") + BareRecord("anon", ""));
    const SDataFileLoad load = m_Store.LoadUsers();
    ASSERT_TRUE(load);
    // The load also rewrites the file when it has replaced a plain password, and reports trouble
    // with that separately from the load's own result.
    EXPECT_EQ(load.m_strSaveProblem, "");

    std::string content = ReadUsersFile();
    EXPECT_EQ(content.find("Secret-1"), std::string::npos);
    EXPECT_NE(content.find("$argon2id$"), std::string::npos);

    // The rewritten file logs in the same way after a restart.
    CAccountStore restarted;
    restarted.SetFileName(m_Dir / "users.dat");
    ASSERT_TRUE(restarted.LoadUsers());
    CUser alice, anon;
    ASSERT_TRUE(restarted.GetUser("alice", alice));
    EXPECT_TRUE(alice.CheckPassword("Secret-1"));
    EXPECT_FALSE(alice.CheckPassword("secret-1"));
    EXPECT_FALSE(alice.CheckPassword(""));
    ASSERT_TRUE(restarted.GetUser("anon", anon));
    // An empty password is not turned into a verifier. It stays empty and means that any password
    // is accepted, which is how anonymous accounts work.
    EXPECT_TRUE(anon.m_strPassword.empty());
    EXPECT_TRUE(anon.CheckPassword(""));
    EXPECT_TRUE(anon.CheckPassword("anything"));
}

TEST(Password, VerifiersAreSaltedAndOnlyAVerifierIsEverCompared)
{
    CUser a, b;
    ASSERT_TRUE(a.SetPassword("pass word"));
    ASSERT_TRUE(b.SetPassword("pass word"));
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test; anything else gives npos.
    EXPECT_EQ(a.m_strPassword.rfind("$argon2id$", 0), 0u);
    EXPECT_NE(a.m_strPassword, b.m_strPassword);
    EXPECT_TRUE(a.CheckPassword("pass word"));
    EXPECT_FALSE(a.CheckPassword("Pass word"));
    EXPECT_FALSE(a.CheckPassword("pass word "));

    ASSERT_TRUE(a.SetPassword(""));
    EXPECT_TRUE(a.m_strPassword.empty());
    EXPECT_TRUE(a.CheckPassword("whatever"));

    CUser plain;
    plain.m_strPassword = "letmein";
    EXPECT_TRUE(plain.HasPlainPassword());
    // The stored text is never compared directly. A plain password that has not been converted
    // therefore lets nobody in, not even with the right text.
    EXPECT_FALSE(plain.CheckPassword("letmein"));
}

// New verifiers are made at the chosen cost; older ones carry their own cost
// in the verifier and keep working.
TEST(Password, NewVerifiersUseTheLoginCostAndOlderOnesStillWork)
{
    CUser user;
    ASSERT_TRUE(user.SetPassword("pass word"));
    // The cost is part of the stored text: m is in KiB, so 7168 is 7 MiB, with five passes and one
    // lane. A change of the login cost must be made here too.
    EXPECT_EQ(user.m_strPassword.rfind("$argon2id$v=19$m=7168,t=5,p=1$", 0), 0u) << user.m_strPassword;

    char szOlder[crypto_pwhash_STRBYTES];
    ASSERT_EQ(
        crypto_pwhash_str(szOlder, "older", 5, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE),
        0);
    CUser older;
    older.m_strPassword = szOlder;
    EXPECT_EQ(older.m_strPassword.rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u);
    EXPECT_TRUE(older.CheckPassword("older"));
    EXPECT_FALSE(older.CheckPassword("other"));
}

// Every form of verifier checks as the cost written in it says, and a
// damaged one satisfies no password.
TEST(Password, VerifiersOfEveryFormAndDamagedOnes)
{
    // libsodium takes the memory in bytes while verifiers state it in KiB, hence the factor 1024.
    // It makes verifiers with one lane only, so the two-lane one below is a fixed text.
    auto Sodium = [](const char* pPassword, unsigned long long nPasses, size_t nKiB) {
        char szVerifier[crypto_pwhash_STRBYTES];
        EXPECT_EQ(crypto_pwhash_str(szVerifier, pPassword, strlen(pPassword), nPasses, nKiB * 1024), 0);
        return std::string(szVerifier);
    };
    // Made by the reference implementation: 4 MiB, 3 passes, two lanes.
    const std::string strTwoLanes =
        "$argon2id$v=19$m=4096,t=3,p=2$MDEyMzQ1Njc4OWFiY2RlZg$fva822ncE16HTy516Qw3/8QV5Z8wWtfo2o07B54OCE4";
    CUser made;
    ASSERT_TRUE(made.SetPassword("pw"));
    const std::string strMade = made.m_strPassword;
    std::string strFlipped = strMade;
    // Picks a letter that differs from the present last one, whatever that is, so the text is
    // never left unchanged.
    strFlipped.back() = strFlipped.back() == 'A' ? 'B' : 'A';
    const std::string strHead = strMade.substr(0, strMade.rfind('$'));
    // Skips the five characters of ",p=1$", leaving salt and hash. The cases below put another
    // cost in front of them while the rest stays genuine.
    const std::string strSaltAndHash = strMade.substr(strMade.find(",p=1$") + 5);
    const std::string strHash = strMade.substr(strMade.rfind('$') + 1);
    struct SCase
    {
        const char* pName;
        std::string strVerifier;
        bool bAccepts;
    };
    // The refused entries go wrong in different places: in the hash, the salt or the cost.
    // 99999999999 exceeds the 32-bit limit of 4294967295, and 7 KiB is below Argon2's minimum of 8
    // KiB per lane. With t=4 the text is well formed, but four passes give another hash than the
    // five it was made with.
    const std::vector<SCase> cases = {
        {"made here", strMade, true},
        {"19 MiB x 2", Sodium("pw", 2, 19456), true},
        {"two lanes", strTwoLanes, true},
        {"hash changed", strFlipped, false},
        {"hash cut short", strHead + "$" + strHash.substr(0, 10), false},
        {"no hash", strHead + "$", false},
        {"salt not base64", "$argon2id$v=19$m=7168,t=5,p=1$!!!!$" + strHash, false},
        {"memory beyond 32 bits", "$argon2id$v=19$m=99999999999,t=5,p=1$" + strSaltAndHash, false},
        {"too little memory", "$argon2id$v=19$m=7,t=5,p=1$" + strSaltAndHash, false},
        {"no passes", "$argon2id$v=19$m=7168,t=0,p=1$" + strSaltAndHash, false},
        {"other cost, same hash", "$argon2id$v=19$m=7168,t=4,p=1$" + strSaltAndHash, false},
        {"nothing after the prefix", "$argon2id$", false},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(std::string(test.pName) + ": " + test.strVerifier);
        CUser user;
        user.m_strPassword = test.strVerifier;
        EXPECT_EQ(user.CheckPassword("pw"), test.bAccepts);
        EXPECT_FALSE(user.CheckPassword("pW"));
    }
}

// No more callers than slots get through at once; the others get in one by
// one as slots are given back, in the order they came, each with the slot
// given back.
TEST(VerificationSlots, AtMostTheSlotsAtOnceTheOthersInTurn)
{
    CVerificationSlots slots(2);
    const size_t nSlotA = slots.Enter();
    const size_t nSlotB = slots.Enter();
    EXPECT_NE(nSlotA, nSlotB);
    std::atomic<int> nFirstIn{0};
    // 99 is no slot number here and stands for "not in yet".
    std::atomic<size_t> nFirstSlot{99}, nSecondSlot{99}, nThirdSlot{99};
    std::vector<std::thread> waiters;
    waiters.emplace_back([&] {
        size_t nSlot = slots.Enter();
        nFirstSlot = nSlot;
        nFirstIn = 1;
        slots.Leave(nSlot);
    });
    // Waits until this thread is queued before starting the next one. Without that the threads
    // could arrive in any order and the checks on turns would mean nothing.
    ASSERT_TRUE(WaitUntil([&] { return slots.GetWaiting() == 1; }));
    waiters.emplace_back([&] { nSecondSlot = slots.Enter(); });
    ASSERT_TRUE(WaitUntil([&] { return slots.GetWaiting() == 2; }));
    waiters.emplace_back([&] { nThirdSlot = slots.Enter(); });
    ASSERT_TRUE(WaitUntil([&] { return slots.GetWaiting() == 3; }));
    EXPECT_EQ(nFirstIn, 0);

    // One slot back: the first waiter gets it and leaves again, which lets
    // the second in; the third still waits for the other slot.
    slots.Leave(nSlotA);
    // The second waiter can get this slot only after the first has left it, and the first stores
    // its results before leaving. Once this wait ends, the checks on the first waiter cannot run
    // too early.
    ASSERT_TRUE(WaitUntil([&] { return nSecondSlot != 99; }));
    EXPECT_EQ(nFirstIn, 1);
    EXPECT_EQ(nFirstSlot, nSlotA);
    EXPECT_EQ(nSecondSlot, nSlotA);
    // Both slots are taken again: one by the second waiter, which does not give it back, the other
    // still by this test.
    EXPECT_EQ(nThirdSlot, 99u);
    EXPECT_EQ(slots.GetWaiting(), 1u);
    slots.Leave(nSlotB);
    ASSERT_TRUE(WaitUntil([&] { return nThirdSlot != 99; }));
    EXPECT_EQ(nThirdSlot, nSlotB);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(slots.GetWaiting(), 0u);
    // A slot's memory is there for its holder, as large as asked.
    unsigned char* pMemory = slots.Memory(nSlotA, 1 << 20);
    // Both slots are still held at this point, because the second and third waiters ended without
    // leaving. Writing the last byte shows that the whole MiB is usable, and the smaller request
    // afterwards must get the same block.
    ASSERT_NE(pMemory, nullptr);
    pMemory[(1 << 20) - 1] = 1;
    EXPECT_EQ(slots.Memory(nSlotA, 1000), pMemory) << "kept while the slots are busy";
}

// The slots are as many as the cores the process may run on: under taskset
// or a service's CPUAffinity, not the machine's count.
TEST(VerificationSlots, CoresAreThoseTheProcessMayRunOn)
{
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&original)));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int nCpu = 0; nCpu < CPU_SETSIZE; ++nCpu) {
        // Takes the first core from the allowed set, since a fixed number such as 0 might lie
        // outside it and make the call below fail.
        if (CPU_ISSET(nCpu, &original)) {
            CPU_SET(nCpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableCores(), 1u);
    // Gives the thread its cores back, so that tests run later in the same process are not held to
    // one core.
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
}

// Working memory of 2 MiB or more is whole huge pages from a huge page's
// boundary, so that the system can back it with huge pages; smaller memory
// is as large as asked.
TEST(VerificationSlots, LargeWorkingMemoryIsWholeHugePages)
{
    const size_t nHuge = size_t{2} << 20;
    // 2 MiB fits exactly, 7 MiB must grow to at least 8 MiB, and 8 MiB plus one byte to at least
    // 10 MiB.
    for (size_t nBytes : {nHuge, 7 * (size_t{1} << 20), 8 * (size_t{1} << 20) + 1}) {
        CMappedMemory memory;
        ASSERT_TRUE(memory.Allocate(nBytes));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.Data()) % nHuge, 0u) << nBytes;
        EXPECT_EQ(memory.Size() % nHuge, 0u) << nBytes;
        EXPECT_GE(memory.Size(), nBytes);
        memory.Data()[memory.Size() - 1] = 1;
    }
    CMappedMemory small;
    ASSERT_TRUE(small.Allocate(4096));
    EXPECT_EQ(small.Size(), 4096u);
}

// The cache knows a login by the whole of name, verifier and password, and
// keeps only the newest entries.
TEST(LoginCache, KnowsTheWholeTripleAndKeepsTheNewest)
{
    CLoginCache cache(2);
    cache.Add("anna", "$argon2id$v1", "secret");
    EXPECT_TRUE(cache.Contains("anna", "$argon2id$v1", "secret"));
    // The last two entries join up to the same characters as the known login, with the borders
    // between the parts moved. They would be found if the cache merely strung the three parts
    // together.
    for (auto [pName, pVerifier, pPassword] :
         {std::tuple{"anna", "$argon2id$v1", "Secret"}, std::tuple{"anna", "$argon2id$v2", "secret"},
          std::tuple{"bob", "$argon2id$v1", "secret"}, std::tuple{"ann", "a$argon2id$v1", "secret"},
          std::tuple{"anna", "$argon2id$v1sec", "ret"}}) {
        EXPECT_FALSE(cache.Contains(pName, pVerifier, pPassword)) << pName << " " << pVerifier << " " << pPassword;
    }
    cache.Add("bob", "$argon2id$b", "b");
    cache.Add("bob", "$argon2id$b", "b"); // known already: no new entry
    // The cache holds two entries, so this would fail if adding bob twice had taken two places.
    // Being found does not make an entry newer either: anna is looked up here and is still the one
    // dropped when carol comes.
    EXPECT_TRUE(cache.Contains("anna", "$argon2id$v1", "secret"));
    cache.Add("carol", "$argon2id$c", "c");
    EXPECT_FALSE(cache.Contains("anna", "$argon2id$v1", "secret")) << "the oldest went";
    EXPECT_TRUE(cache.Contains("bob", "$argon2id$b", "b"));
    EXPECT_TRUE(cache.Contains("carol", "$argon2id$c", "c"));
    // Another cache has a key of its own.
    CLoginCache other(2);
    EXPECT_FALSE(other.Contains("bob", "$argon2id$b", "b"));
}

TEST_F(UsersFile, FailedSaveIsReportedAndMemoryKeepsTheNewList)
{
    // A regular file stands where the path needs a folder, so nothing can be written beneath it.
    m_Dir.WriteFile("not-a-folder", "x");
    m_Store.SetFileName(m_Dir / "not-a-folder/users.dat");
    CUser user;
    user.m_strName = "new";
    EXPECT_FALSE(m_Store.ReplaceUsers({user}));
    CUser found;
    // The new list is in force although the save failed; a caller that gets false must not take it
    // that the old accounts are back.
    EXPECT_TRUE(m_Store.GetUser("new", found));
    EXPECT_EQ(m_Store.GetFileName(), m_Dir / "not-a-folder/users.dat");
}

TEST_F(UsersFile, LookupsSeeAWholeListWhileItIsReplaced)
{
    auto MakeList = [](int nVersion) {
        CUser user;
        user.m_strName = "x";
        // Version n has n + 1 grants, each with n as its alias. A reader can thus tell from a
        // single account whether it saw one whole list: alias "7" must come with eight grants.
        for (int i = 0; i <= nVersion; ++i)
            user.m_DirectoryArray.push_back(Grant("/srv/" + std::to_string(i), std::to_string(nVersion), "D", i == 0));
        return std::vector<CUser>{user};
    };
    // Done before the readers start, so a lookup that finds nothing is an error from the first
    // moment on.
    m_Store.ReplaceUsers(MakeList(0));
    std::atomic<bool> bDone{false};
    std::atomic<int> nBad{0};
    std::vector<std::thread> readers;
    readers.reserve(4);
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!bDone.load()) {
                CUser user;
                if (!m_Store.GetUser("X", user)) {
                    ++nBad;
                    continue;
                }
                size_t nVersion = std::stoul(user.m_DirectoryArray[0].m_strAlias);
                if (user.m_DirectoryArray.size() != nVersion + 1)
                    ++nBad;
                std::string strPhysical;
                // The result is not looked at; the call is there so that path lookups also run
                // while the list is being replaced.
                m_Store.ConvertPath("x", "/", strPhysical);
            }
        });
    }
    for (int v = 1; v < 40; ++v)
        ASSERT_TRUE(m_Store.ReplaceUsers(MakeList(v)));
    bDone = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(nBad.load(), 0);
    CUser user;
    CAccountStore reloaded;
    reloaded.SetFileName(m_Dir / "users.dat");
    ASSERT_TRUE(reloaded.LoadUsers());
    ASSERT_TRUE(reloaded.GetUser("x", user));
    // The last version is 39, so the file must hold 40 grants: the final save is the one that
    // stayed on disk.
    EXPECT_EQ(user.m_DirectoryArray.size(), 40u);
}

} // namespace

// Saves killed half-way leave their temporary files; the next load or save
// removes them, and only them.
TEST(UsersFileLeftovers, GoAtTheNextLoadOrSave)
{
    // Each pass has its own folder and store, so the cleanup by the load cannot hide a save that
    // removes nothing.
    for (bool bLoad : {true, false}) {
        SCOPED_TRACE(bLoad ? "load" : "save");
        CTempDir dir;
        CAccountStore store;
        store.SetFileName(dir / "users.dat");
        dir.WriteFile("users.dat", ShortString(HEADER) + BareRecord("kept"));
        CSaveLeftovers leftovers(dir, "users.dat");
        // Makes sure there is something to remove; otherwise the comparison at the end would hold
        // even if nothing were cleaned up.
        ASSERT_NE(leftovers.Present(), leftovers.Kept());
        if (bLoad) {
            EXPECT_TRUE(store.LoadUsers());
            CUser user;
            EXPECT_TRUE(store.GetUser("kept", user));
        } else {
            CUser user;
            user.m_strName = "saved";
            EXPECT_TRUE(store.ReplaceUsers({user}));
            // The store never loaded the file, so the save replaces its content entirely and
            // "kept" is gone.
            EXPECT_EQ(dir.ReadFile("users.dat"), ShortString(HEADER) + BareRecord("saved"));
        }
        EXPECT_EQ(leftovers.Present(), leftovers.Kept());
        // Cleaning up must not reach through to this file: its content has to be unchanged.
        EXPECT_EQ(dir.ReadFile("link target"), "not a leftover");
    }
}
