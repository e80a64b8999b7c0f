// The user accounts dialog and its two small dialogs, driven as an
// administrator would, on real accounts (real verifiers) and real files.

#include "accounts/AccountStore.h"
#include "admin/AccountsDialog.h"
#include "admin/FolderDialog.h"
#include "admin/NewUserDialog.h"
#include "admin/RunAccountDialogs.h"
#include "tests/admin/AccountsTestSupport.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/admin/ModalDriver.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

// The dialog on a working copy, shown as its opener would show it.
struct SOpenDialog
{
    // The accounts and the wanted name are put in before show(), so the dialog opens with them in
    // place. The events still pending are then handled, so a test reads a window that is laid out
    // and filled. The vector is taken by value: the caller's own copy stays as it was and can
    // serve as the "before" state.
    explicit SOpenDialog(std::vector<CUser> users, const std::string& strSelect = {})
    {
        dialog.m_WorkingUsers = std::move(users);
        dialog.m_strSelectUser = strSelect;
        dialog.show();
        QApplication::processEvents();
    }
    QTreeWidget* Users() const { return Control<QTreeWidget>(&dialog, Ids::IDC_USERS_LIST); }
    QTreeWidget* Grants() const { return Control<QTreeWidget>(&dialog, Ids::IDC_GRANTS_LIST); }
    QLineEdit* Password() const { return Control<QLineEdit>(&dialog, Ids::IDC_PASSWORD); }
    QCheckBox* Disable() const { return Control<QCheckBox>(&dialog, Ids::IDC_DISABLE_ACCOUNT); }
    // Buttons are looked up by number; in these dialogs 1 is OK and 2 is Cancel.
    QPushButton* Button(int nId) const { return Control<QPushButton>(&dialog, nId); }
    // OK, then the copy as the opener reads it back.
    const std::vector<CUser>& Ok()
    {
        // The click returns only when OK has done its work, passwords included, so the copy can be
        // read at once. The result refers to the dialog's own member and is valid only as long as
        // this SOpenDialog lives.
        Button(1)->click();
        return dialog.m_WorkingUsers;
    }

    CAccountsDialog dialog;
};

// The name typed into the next "Add User"/"Edit User" dialog, confirmed.
std::shared_ptr<bool> AnswerName(const QString& strName, QString* pstrCaption = nullptr)
{
    // This must be called before the click that opens the dialog, because that click does not
    // return until the dialog is closed. The returned flag turns true once the handler has run.
    // The lambda copies its captures, but pstrCaption is a bare pointer, so the string it points
    // to must still exist when the dialog appears.
    return OnNextModal<CNewUserDialog>([=](CNewUserDialog* pDialog) {
        if (pstrCaption)
            *pstrCaption = pDialog->windowTitle();
        auto* pEdit = Control<QLineEdit>(pDialog, Ids::IDC_NEW_USER_NAME);
        // When a user is edited the box already holds the old name; with all of it selected, the
        // first key replaces it instead of adding to it.
        pEdit->selectAll();
        QTest::keyClicks(pEdit, strName);
        Control<QPushButton>(pDialog, 1)->click();
    });
}

struct SFolderAnswer
{
    QString m_strPath;
    bool m_bVirtual = false;
    QString m_strAlias;
    // The order is download, upload, rename, delete, create directory, matching the ids array in
    // AnswerFolder. By default only download is granted.
    bool m_bRights[5] = {true, false, false, false, false};
};

// Seen in the next folder dialog, before it is answered.
struct SFolderSeen
{
    QString m_strCaption;
    QString m_strPath;
    QString m_strAlias;
    bool m_bVirtualChecked = false;
    bool m_bVirtualEnabled = false;
    // The three flags are taken before the answer touches the dialog, so they show the state it
    // opened in, not the state after the virtual box was clicked.
    bool m_bAliasEnabled = false;
};

std::shared_ptr<SFolderSeen> AnswerFolder(const SFolderAnswer& answer, bool bOk = true)
{
    // Shared, because the handler runs after this function has returned: the lambda holds one
    // reference and the caller reads the result through the other. Until the dialog has been shown
    // the fields keep their defaults, so a caller must read them after the click that opens it.
    auto pSeen = std::make_shared<SFolderSeen>();
    OnNextModal<CFolderDialog>([=](CFolderDialog* pDialog) {
        auto* pPath = Control<QLineEdit>(pDialog, Ids::IDC_FOLDER_PATH);
        auto* pVirtual = Control<QCheckBox>(pDialog, Ids::IDC_FOLDER_VIRTUAL);
        auto* pAlias = Control<QLineEdit>(pDialog, Ids::IDC_FOLDER_ALIAS);
        *pSeen = {pDialog->windowTitle(), pPath->text(),         pAlias->text(),
                  pVirtual->isChecked(),  pVirtual->isEnabled(), pAlias->isEnabled()};
        pPath->setText(answer.m_strPath);
        // A click toggles, so it is sent only when the box differs from the wanted state. For a
        // home grant the box is disabled and the answer's m_bVirtual is ignored.
        if (pVirtual->isEnabled() && pVirtual->isChecked() != answer.m_bVirtual)
            QTest::mouseClick(pVirtual, Qt::LeftButton);
        // This is asked after the click above, because checking the virtual box is what enables
        // the alias box. Asked earlier, the alias of a new virtual folder would never be filled
        // in.
        if (pAlias->isEnabled())
            pAlias->setText(answer.m_strAlias);
        const int ids[] = {Ids::IDC_ALLOW_DOWNLOAD, Ids::IDC_ALLOW_UPLOAD, Ids::IDC_ALLOW_RENAME, Ids::IDC_ALLOW_DELETE,
                           Ids::IDC_ALLOW_CREATE_DIR};
        for (int i = 0; i < 5; ++i)
            Control<QCheckBox>(pDialog, ids[i])->setChecked(answer.m_bRights[i]);
        // With bOk false the fields are still filled in and Cancel is pressed, so a test can prove
        // that the entered values are dropped.
        Control<QPushButton>(pDialog, bOk ? 1 : 2)->click();
    });
    return pSeen;
}

std::vector<CUser> ThreeAccounts()
{
    // The stored order is guest 0, Alice 1, bob 2, while the list shows Alice, bob, guest. No row
    // number equals its account's index, so code that confuses the two fails in these tests. The
    // third argument of MakeGrant marks the home grant and the fourth allows upload.
    return {
        MakeUser("guest", "", {MakeGrant("/srv/ftp/pub", "", true)}),
        MakeUser("Alice", "wonderland", {MakeGrant("/home/alice", "", true, true), MakeGrant("/srv/ftp/pub", "pub")}),
        MakeUser("bob", "builder", {MakeGrant("/home/bob", "", true)})};
}

} // namespace

// The class has no fields: each test builds its own dialog or store, so no test depends on what
// another left behind. Qt Test runs the private slots in the order declared, and calls the _data
// function first to supply the rows of the test it is named after.
class AccountsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheChosenAccount_data();
    void opensOnTheChosenAccount();
    void listsAccountsAndGrantsSortedWithTheirPictures();
    void addingANameThatExistsInAnyCaseIsRefused();
    void renamingKeepsItsOwnNameInOtherCaseButRefusesAnother();
    void deletingAMiddleAccountKeepsEveryRowOnItsOwnAccount();
    void typedPasswordFollowsItsAccountAndBecomesAVerifierOnOk();
    void placeholderTellsNothingAndAnUneditedBoxKeepsTheVerifier();
    void theWindowKeepsRunningWhileOkWaitsForAVerifier();
    void firstGrantBecomesHomeAndTheFolderDialogFollowsTheHomeRules();
    void deletingTheHomeGrantLeavesNoHomeUntilOneIsSet();
    void editingAGrantStoresAliasOnlyWhileShownAsVirtual();
    void disabledAccountLocksItsDetailsAndTheFlagReachesTheAccount();
    void keyboardMovesTheShownAccount();
    void resizingStretchesTheGrantsAndKeepsButtonsInTheirCorner();
    void usersFileChangesOnlyOnOk();
    void failedSaveIsShownWithTheFileAndTheReason();
};

void AccountsDialogTest::opensOnTheChosenAccount_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("shown");
    QTest::newRow("other letter case") << "BOB"
                                       << "bob";
    // The fallback is the first row shown, not the first account stored: the stored order starts
    // with guest, the sorted list with Alice.
    QTest::newRow("no such account: first row") << "nobody"
                                                << "Alice";
    QTest::newRow("none asked for: first row") << ""
                                               << "Alice";
}

void AccountsDialogTest::opensOnTheChosenAccount()
{
    QFETCH(QString, select);
    QFETCH(QString, shown);
    SOpenDialog open(ThreeAccounts(), select.toStdString());
    QCOMPARE(open.dialog.windowTitle(), QStringLiteral("User Accounts"));
    QCOMPARE(SelectedText(open.Users()), shown);
    // The expected grants are read from the dialog's own copy, so the grants list is checked
    // against the account that the selected name really belongs to. Row 0 can be compared with
    // grant 0 because bob has one grant and Alice's two are already in sorted order.
    const CUser* pUser = FindByName(open.dialog.m_WorkingUsers, shown.toStdString());
    QCOMPARE(open.Grants()->topLevelItemCount(), static_cast<int>(pUser->m_DirectoryArray.size()));
    QCOMPARE(open.Grants()->topLevelItem(0)->text(0), QString::fromStdString(pUser->m_DirectoryArray[0].m_strDir));
}

void AccountsDialogTest::listsAccountsAndGrantsSortedWithTheirPictures()
{
    std::vector<CUser> users = ThreeAccounts();
    // "Zed" shows that letter case is ignored when sorting. By character code its capital Z would
    // come before "bob" and "guest"; here it must be last.
    users.push_back(MakeUser("Zed"));
    // Index 1 is Alice. The grant is added at the end of her array but sorts to the top row, so
    // the rows below can be right only if the list sorts them.
    users[1].m_DirectoryArray.push_back(MakeGrant("/A/upper", "up", false, true));
    SOpenDialog open(users, "alice");

    QCOMPARE(RowTexts(open.Users()), QStringList({"Alice", "bob", "guest", "Zed"}));
    QCOMPARE(open.Users()->headerItem()->text(0), QStringLiteral("Users"));
    for (int i = 0; i < open.Users()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* pRow = open.Users()->topLevelItem(i);
        // The user role of a row holds the index of its account in the working copy. This link is
        // what lets a sorted list edit the right account, so it has to hold for each row.
        QCOMPARE(QString::fromStdString(users[pRow->data(0, Qt::UserRole).toInt()].m_strName), pRow->text(0));
        QVERIFY(!pRow->icon(0).isNull());
    }

    QTreeWidget* pGrants = open.Grants();
    QCOMPARE(RowTexts(pGrants), QStringList({"/A/upper", "/home/alice", "/srv/ftp/pub"}));
    QCOMPARE(pGrants->columnCount(), 7);
    QStringList headers;
    for (int i = 0; i < 7; ++i)
        headers << pGrants->headerItem()->text(i);
    QCOMPARE(headers,
             QStringList({"Physical Path", "Virtual Path", "Download", "Upload", "Rename", "Delete", "Create Dir"}));
    const QTreeWidgetItem* pUpper = pGrants->topLevelItem(0);
    const QTreeWidgetItem* pHome = pGrants->topLevelItem(1);
    const QTreeWidgetItem* pPub = pGrants->topLevelItem(2);
    QCOMPARE(pUpper->text(1), QStringLiteral("up"));
    // Column 3 is Upload: allowed for "/A/upper" and "/home/alice", not for "/srv/ftp/pub".
    QCOMPARE(RowTexts(pGrants, 3), QStringList({"Y", "Y", "N"}));
    QCOMPARE(pPub->text(2), QStringLiteral("Y"));
    // The home grant has its own picture.
    QVERIFY(pHome->icon(0).cacheKey() != pPub->icon(0).cacheKey());
    // Pixels are compared here because a cache key tells only whether two icons are the same
    // object, not whether they look alike.
    QCOMPARE(pUpper->icon(0).pixmap(16).toImage(), pPub->icon(0).pixmap(16).toImage());
    QVERIFY(pHome->icon(0).pixmap(16).toImage() != pPub->icon(0).pixmap(16).toImage());
    // Every column is wide enough for its header and its contents.
    for (int i = 0; i < 7; ++i) {
        QVERIFY(pGrants->columnWidth(i) >= 10);
        QVERIFY(pGrants->columnWidth(i) >= pGrants->header()->sectionSizeHint(i));
    }
}

void AccountsDialogTest::addingANameThatExistsInAnyCaseIsRefused()
{
    SOpenDialog open(ThreeAccounts(), "bob");
    QString strCaption;
    auto pbAsked = AnswerName(QStringLiteral("Guest"), &strCaption);
    // Both answers are prepared before the click. The name dialog and the message box open one
    // after the other inside that single call, and nothing in the test could react in between.
    auto pMessage = ExpectMessage();
    open.Button(Ids::IDC_ADD_USER)->click();
    QVERIFY(*pbAsked);
    QCOMPARE(strCaption, QStringLiteral("Add User"));
    QVERIFY(pMessage->m_bShown);
    QCOMPARE(pMessage->m_strText, QStringLiteral("Sorry, this user already exists!"));
    QCOMPARE(open.dialog.m_WorkingUsers.size(), size_t(3));
    // A refusal leaves the selection where it was as well as the accounts.
    QCOMPARE(SelectedText(open.Users()), QStringLiteral("bob"));

    AnswerName(QStringLiteral("carol"));
    open.Button(Ids::IDC_ADD_USER)->click();
    QCOMPARE(RowTexts(open.Users()), QStringList({"Alice", "bob", "carol", "guest"}));
    QCOMPARE(SelectedText(open.Users()), QStringLiteral("carol"));
    QCOMPARE(open.Grants()->topLevelItemCount(), 0);
    QVERIFY(open.Password()->text().isEmpty());

    const std::vector<CUser>& users = open.Ok();
    QCOMPARE(users.size(), size_t(4));
    // A new account goes to the end of the array, index 3, although its row is the third of four.
    // It starts enabled, with no password and no grants.
    QCOMPARE(users.back().m_strName, std::string("carol"));
    QVERIFY(users.back().m_strPassword.empty());
    QVERIFY(!users.back().m_bAccountDisabled);
    QVERIFY(users.back().m_DirectoryArray.empty());
}

void AccountsDialogTest::renamingKeepsItsOwnNameInOtherCaseButRefusesAnother()
{
    SOpenDialog open(ThreeAccounts(), "guest");
    QString strCaption;
    AnswerName(QStringLiteral("GUEST"), &strCaption);
    // The check for duplicates has to leave out the account being renamed; otherwise "guest" could
    // never become "GUEST".
    open.Button(Ids::IDC_EDIT_USER)->click();
    QCOMPARE(strCaption, QStringLiteral("Edit User"));
    QCOMPARE(RowTexts(open.Users()), QStringList({"Alice", "bob", "GUEST"}));
    QCOMPARE(SelectedText(open.Users()), QStringLiteral("GUEST"));

    // The same check must still find the other accounts in any letter case: "alice" collides with
    // "Alice".
    auto pMessage = ExpectMessage();
    AnswerName(QStringLiteral("alice"));
    open.Button(Ids::IDC_EDIT_USER)->click();
    QCOMPARE(pMessage->m_strText, QStringLiteral("Sorry, this user already exists!"));
    QCOMPARE(RowTexts(open.Users()), QStringList({"Alice", "bob", "GUEST"}));

    // A rename moves the row to its sorted place and keeps the account's details.
    AnswerName(QStringLiteral("aaron"));
    open.Button(Ids::IDC_EDIT_USER)->click();
    QCOMPARE(RowTexts(open.Users()), QStringList({"aaron", "Alice", "bob"}));
    QCOMPARE(open.Grants()->topLevelItem(0)->text(0), QStringLiteral("/srv/ftp/pub"));
    const std::vector<CUser>& users = open.Ok();
    // Only the row moves. The account stays at index 0, where guest was, so the index kept by the
    // other rows remains right.
    QCOMPARE(users[0].m_strName, std::string("aaron"));
    QCOMPARE(users[0].m_DirectoryArray[0].m_strDir, std::string("/srv/ftp/pub"));
}

void AccountsDialogTest::deletingAMiddleAccountKeepsEveryRowOnItsOwnAccount()
{
    std::vector<CUser> users = ThreeAccounts();
    users.push_back(MakeUser("dave", "", {MakeGrant("/home/dave", "", true)}));
    // Removing index 1 moves bob from 2 to 1 and dave from 3 to 2, while guest stays at 0. Rows
    // that kept their old index would show the wrong account, or point past the end in dave's
    // case.
    SOpenDialog open(users, "Alice"); // index 1 of 4
    open.Button(Ids::IDC_DELETE_USER)->click();
    QCOMPARE(RowTexts(open.Users()), QStringList({"bob", "dave", "guest"}));
    // After a deletion no neighbour is selected in its place, so the grants list is empty until a
    // row is clicked.
    QVERIFY(open.Users()->selectedItems().isEmpty());
    QCOMPARE(open.Grants()->topLevelItemCount(), 0);

    // Each remaining row shows, and edits, its own account.
    for (const char* szName : {"bob", "dave", "guest"}) {
        ClickRow(open.Users(), QString::fromLatin1(szName));
        // The expected folder comes from the local users vector, which still has all four accounts
        // because the dialog works on a copy.
        QCOMPARE(open.Grants()->topLevelItem(0)->text(0),
                 QString::fromStdString(FindByName(users, szName)->m_DirectoryArray[0].m_strDir));
    }
    ClickRow(open.Users(), QStringLiteral("dave"));
    // The flag is changed on dave, whose index has moved, to prove that writing follows the new
    // indexes as well as reading.
    QTest::mouseClick(open.Disable(), Qt::LeftButton);
    const std::vector<CUser>& result = open.Ok();
    QCOMPARE(result.size(), size_t(3));
    QVERIFY(FindByName(result, "dave")->m_bAccountDisabled);
    QVERIFY(!FindByName(result, "bob")->m_bAccountDisabled);
    QVERIFY(!FindByName(result, "guest")->m_bAccountDisabled);
    QVERIFY(FindByName(result, "Alice") == nullptr);
}

void AccountsDialogTest::typedPasswordFollowsItsAccountAndBecomesAVerifierOnOk()
{
    const std::vector<CUser> users = ThreeAccounts();
    SOpenDialog open(users, "guest");
    QTest::keyClicks(open.Password(), QStringLiteral("s3cret"));
    // Leaving the row is the moment the typed text is taken over for guest. Coming back then fills
    // the box afresh, with a placeholder instead of the text.
    ClickRow(open.Users(), QStringLiteral("bob"));
    ClickRow(open.Users(), QStringLiteral("guest"));
    // Back on guest: the box tells there is a password, and has not been edited.
    QVERIFY(!open.Password()->text().isEmpty());
    QVERIFY(open.Password()->text() != QStringLiteral("s3cret"));

    const std::vector<CUser>& result = open.Ok();
    const CUser* pGuest = FindByName(result, "guest");
    // Checked first, since the stored string must be a verifier and not the typed text; the two
    // checks after it prove that it was made from this password.
    QVERIFY(IsPasswordVerifier(pGuest->m_strPassword));
    QVERIFY(pGuest->CheckPassword("s3cret"));
    QVERIFY(!pGuest->CheckPassword("other"));
    // The other accounts keep their verifiers as they were.
    QCOMPARE(FindByName(result, "bob")->m_strPassword, FindByName(users, "bob")->m_strPassword);
    QCOMPARE(FindByName(result, "Alice")->m_strPassword, FindByName(users, "Alice")->m_strPassword);
}

void AccountsDialogTest::placeholderTellsNothingAndAnUneditedBoxKeepsTheVerifier()
{
    // One account for each way the box can be left: untouched with a short and with a long
    // password, no password at all, typed over, and emptied.
    std::vector<CUser> users = {MakeUser("short", "abc"), MakeUser("long", "a-much-longer-password-indeed"),
                                MakeUser("none"), MakeUser("typed", "old"), MakeUser("emptied", "gone")};
    SOpenDialog open(users, "short");
    const QString strShort = open.Password()->text();
    ClickRow(open.Users(), QStringLiteral("long"));
    // A three-letter password and a long one show the same text, so the number of dots gives away
    // nothing about the length.
    QCOMPARE(open.Password()->text(), strShort);
    QCOMPARE(open.Password()->echoMode(), QLineEdit::Password);
    ClickRow(open.Users(), QStringLiteral("none"));
    QVERIFY(open.Password()->text().isEmpty());

    // Typing into the placeholder starts a new password instead of adding to it.
    ClickRow(open.Users(), QStringLiteral("typed"));
    open.Password()->setFocus();
    QTest::keyClicks(open.Password(), QStringLiteral("new"));
    // Exactly "new": had the keys been added to the placeholder, the account would get a password
    // nobody typed.
    QCOMPARE(open.Password()->text(), QStringLiteral("new"));
    // Backspace on the placeholder empties the box: the password goes.
    ClickRow(open.Users(), QStringLiteral("emptied"));
    QTest::keyClick(open.Password(), Qt::Key_Backspace);
    QVERIFY(open.Password()->text().isEmpty());

    const std::vector<CUser>& result = open.Ok();
    QCOMPARE(FindByName(result, "short")->m_strPassword, FindByName(users, "short")->m_strPassword);
    QCOMPARE(FindByName(result, "long")->m_strPassword, FindByName(users, "long")->m_strPassword);
    // An empty box means no password, whether it was empty from the start or emptied by the user.
    // An untouched placeholder means keep the verifier, so the dialog has to tell an edited box
    // from an unedited one.
    QVERIFY(FindByName(result, "none")->m_strPassword.empty());
    QVERIFY(FindByName(result, "typed")->CheckPassword("new"));
    QVERIFY(!FindByName(result, "typed")->CheckPassword("old"));
    QVERIFY(FindByName(result, "emptied")->m_strPassword.empty());
}

void AccountsDialogTest::theWindowKeepsRunningWhileOkWaitsForAVerifier()
{
    SOpenDialog open(ThreeAccounts(), "guest");
    open.Password()->setFocus();
    // No row is changed before OK, so this password is still only in the box and OK itself has to
    // take it over.
    QTest::keyClicks(open.Password(), QStringLiteral("typed just before OK"));
    // The verifier is made while OK waits; timers (and painting) go on.
    int nTicks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, [&] { ++nTicks; });
    ticker.start(1);
    // The test handles no events between starting and stopping the ticker, so a tick can be
    // counted only if events are handled inside the OK click. Were the verifier made directly in
    // the GUI thread, nTicks would stay 0.
    const std::vector<CUser>& result = open.Ok();
    ticker.stop();
    QVERIFY(FindByName(result, "guest")->CheckPassword("typed just before OK"));
    QVERIFY2(nTicks > 0, "the GUI thread stood still while the verifier was made");
}

void AccountsDialogTest::firstGrantBecomesHomeAndTheFolderDialogFollowsTheHomeRules()
{
    // An account without grants, so the first folder added has to become its home.
    SOpenDialog open({MakeUser("carol")}, "carol");
    SFolderAnswer first;
    first.m_strPath = QStringLiteral("/home/carol");
    auto pFirst = AnswerFolder(first);
    open.Button(Ids::IDC_ADD_GRANT)->click();
    QCOMPARE(pFirst->m_strCaption, QStringLiteral("Add Directory"));
    // The "/" is only shown: the alias stored for this home grant is checked further down and is
    // empty.
    QCOMPARE(pFirst->m_strAlias, QStringLiteral("/"));
    QVERIFY(!pFirst->m_bVirtualChecked);
    QVERIFY(!pFirst->m_bVirtualEnabled);
    QVERIFY(!pFirst->m_bAliasEnabled);

    SFolderAnswer second;
    second.m_strPath = QStringLiteral("/srv/share");
    second.m_bVirtual = true;
    second.m_strAlias = QStringLiteral("share");
    // Index 1 is upload, and download is already on by default, so the stored grant must allow
    // these two and not delete.
    second.m_bRights[1] = true;
    auto pSecond = AnswerFolder(second);
    open.Button(Ids::IDC_ADD_GRANT)->click();
    QVERIFY(pSecond->m_bVirtualEnabled);
    QVERIFY(!pSecond->m_bAliasEnabled); // until the box is checked
    QVERIFY(pSecond->m_strPath.isEmpty());

    // The grant just added is the one selected, so an edit or delete that follows acts on it.
    QCOMPARE(RowTexts(open.Grants()), QStringList({"/home/carol", "/srv/share"}));
    QCOMPARE(SelectedText(open.Grants()), QStringLiteral("/srv/share"));
    const std::vector<CUser>& result = open.Ok();
    const std::vector<CDirectory>& grants = result[0].m_DirectoryArray;
    QCOMPARE(grants.size(), size_t(2));
    // Home is set only for the first grant; adding a second must not take it over.
    QVERIFY(grants[0].m_bIsHomeDir);
    QVERIFY(grants[0].m_strAlias.empty());
    QVERIFY(!grants[1].m_bIsHomeDir);
    QCOMPARE(grants[1].m_strAlias, std::string("share"));
    QVERIFY(grants[1].m_bAllowUpload && grants[1].m_bAllowDownload && !grants[1].m_bAllowDelete);
}

void AccountsDialogTest::deletingTheHomeGrantLeavesNoHomeUntilOneIsSet()
{
    // The home grant is stored in the middle, at index 1, but shown first. Deleting it moves "/c"
    // from index 2 to 1 while "/b" stays at 0, so the rows need their indexes renewed.
    SOpenDialog open(
        {MakeUser("alice", "", {MakeGrant("/b", "bee"), MakeGrant("/a", "", true), MakeGrant("/c", "sea")})}, "alice");
    QTreeWidget* pGrants = open.Grants();
    ClickRow(pGrants, QStringLiteral("/a"));
    open.Button(Ids::IDC_DELETE_GRANT)->click();
    QCOMPARE(RowTexts(pGrants), QStringList({"/b", "/c"}));
    // The rows still point at their own grants after the removal.
    for (int i = 0; i < pGrants->topLevelItemCount(); ++i) {
        const int nIndex = pGrants->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        QCOMPARE(QString::fromStdString(open.dialog.m_WorkingUsers[0].m_DirectoryArray[nIndex].m_strDir),
                 pGrants->topLevelItem(i)->text(0));
        QVERIFY(!open.dialog.m_WorkingUsers[0].m_DirectoryArray[nIndex].m_bIsHomeDir);
    }
    // No other grant is promoted when the home goes; an account may be without a home until the
    // user picks one.
    QVERIFY(open.dialog.m_WorkingUsers[0].GetHomeDir() == nullptr);

    // Taken while there is no home, so it is sure to be the picture of an ordinary grant.
    const QImage imageOrdinary = pGrants->topLevelItem(0)->icon(0).pixmap(16).toImage();
    ClickRow(pGrants, QStringLiteral("/c"));
    open.Button(Ids::IDC_SET_HOME)->click();
    QVERIFY(pGrants->topLevelItem(1)->icon(0).pixmap(16).toImage() != imageOrdinary);
    ClickRow(pGrants, QStringLiteral("/b"));
    open.Button(Ids::IDC_SET_HOME)->click();
    // Row 1 is still "/c": making "/b" the home has to give the former home its ordinary picture
    // back.
    QCOMPARE(pGrants->topLevelItem(1)->icon(0).pixmap(16).toImage(), imageOrdinary);

    const std::vector<CUser>& result = open.Ok();
    // The homes are counted because GetHomeDir returns a single grant and would not reveal a
    // second one still marked.
    int nHomes = 0;
    for (const CDirectory& grant : result[0].m_DirectoryArray)
        nHomes += grant.m_bIsHomeDir ? 1 : 0;
    QCOMPARE(nHomes, 1);
    QCOMPARE(result[0].GetHomeDir()->m_strDir, std::string("/b"));
}

void AccountsDialogTest::editingAGrantStoresAliasOnlyWhileShownAsVirtual()
{
    SOpenDialog open({MakeUser("alice", "", {MakeGrant("/home/alice", "", true), MakeGrant("/srv/pub", "pub")})},
                     "alice");
    QTreeWidget* pGrants = open.Grants();

    // A double click edits too; the dialog comes filled from the grant.
    SFolderAnswer plain;
    plain.m_strPath = QStringLiteral("/srv/public");
    // The grant opens as virtual, so AnswerFolder clicks the box off. That disables the alias box,
    // which keeps its text "pub"; the checks below prove that this leftover text is not stored.
    plain.m_bVirtual = false;
    plain.m_bRights[3] = true;
    // Prepared before the mouse events, since the double click opens the dialog and returns only
    // after it has been answered.
    auto pSeen = AnswerFolder(plain);
    // A double click is a click and then the second press.
    ClickRow(pGrants, 1);
    const QPoint point = pGrants->visualItemRect(pGrants->topLevelItem(1)).center();
    QTest::mouseDClick(pGrants->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(pSeen->m_strCaption, QStringLiteral("Edit Directory"));
    QCOMPARE(pSeen->m_strPath, QStringLiteral("/srv/pub"));
    QCOMPARE(pSeen->m_strAlias, QStringLiteral("pub"));
    QVERIFY(pSeen->m_bVirtualChecked && pSeen->m_bAliasEnabled);
    QCOMPARE(RowTexts(pGrants), QStringList({"/home/alice", "/srv/public"}));
    QCOMPARE(pGrants->topLevelItem(1)->text(1), QString());
    // Column 5 is Delete, the right set through index 3 of the answer.
    QCOMPARE(pGrants->topLevelItem(1)->text(5), QStringLiteral("Y"));

    // The home grant: the alias box shows "/", and the stored alias is kept.
    open.dialog.m_WorkingUsers[0].m_DirectoryArray[0].m_strAlias = "kept";
    ClickRow(pGrants, QStringLiteral("/home/alice"));
    SFolderAnswer home;
    home.m_strPath = QStringLiteral("/home/alice2");
    auto pHomeSeen = AnswerFolder(home);
    open.Button(Ids::IDC_EDIT_GRANT)->click();
    QCOMPARE(pHomeSeen->m_strAlias, QStringLiteral("/"));
    QVERIFY(!pHomeSeen->m_bVirtualEnabled && !pHomeSeen->m_bAliasEnabled);

    // Cancel changes nothing.
    ClickRow(pGrants, QStringLiteral("/srv/public"));
    SFolderAnswer ignored;
    ignored.m_strPath = QStringLiteral("/ignored");
    // The entered path is dropped, which the check of grants[1] after OK confirms: it is still
    // "/srv/public".
    AnswerFolder(ignored, false);
    open.Button(Ids::IDC_EDIT_GRANT)->click();

    const std::vector<CUser>& result = open.Ok();
    const std::vector<CDirectory>& grants = result[0].m_DirectoryArray;
    QCOMPARE(grants[0].m_strDir, std::string("/home/alice2"));
    QCOMPARE(grants[0].m_strAlias, std::string("kept"));
    QVERIFY(grants[0].m_bIsHomeDir);
    QCOMPARE(grants[1].m_strDir, std::string("/srv/public"));
    QVERIFY(grants[1].m_strAlias.empty());
    QVERIFY(grants[1].m_bAllowDelete && !grants[1].m_bAllowUpload);
}

void AccountsDialogTest::disabledAccountLocksItsDetailsAndTheFlagReachesTheAccount()
{
    SOpenDialog open(ThreeAccounts(), "bob");
    const int lockedIds[] = {Ids::IDC_EDIT_USER,  Ids::IDC_DELETE_USER,  Ids::IDC_ADD_GRANT,
                             Ids::IDC_EDIT_GRANT, Ids::IDC_DELETE_GRANT, Ids::IDC_SET_HOME};
    const int freeIds[] = {Ids::IDC_ADD_USER, Ids::IDC_ACCOUNT_WIZARD, 1, 2};
    // True only if all six buttons, the password box and the grants list are in the given state. A
    // mixture gives false for either argument, so both QVERIFY(lockedEnabled(true)) and
    // QVERIFY(lockedEnabled(false)) demand that they change together.
    auto lockedEnabled = [&](bool bEnabled) {
        for (int nId : lockedIds) {
            if (open.Button(nId)->isEnabled() != bEnabled)
                return false;
        }
        return open.Password()->isEnabled() == bEnabled && open.Grants()->isEnabled() == bEnabled;
    };
    QVERIFY(lockedEnabled(true));
    QTest::mouseClick(open.Disable(), Qt::LeftButton);
    QVERIFY(lockedEnabled(false));
    // The check box has to stay usable, or a disabled account could not be enabled again.
    QVERIFY(open.Disable()->isEnabled());
    for (int nId : freeIds)
        QVERIFY(open.Button(nId)->isEnabled());
    // Index 2 is bob. The controls lock at once, but the account itself gets the flag only when
    // the selection moves or OK is pressed.
    QVERIFY(!open.dialog.m_WorkingUsers[2].m_bAccountDisabled); // still in the box

    ClickRow(open.Users(), QStringLiteral("guest"));
    QVERIFY(open.dialog.m_WorkingUsers[2].m_bAccountDisabled);
    QVERIFY(lockedEnabled(true));
    ClickRow(open.Users(), QStringLiteral("bob"));
    QVERIFY(open.Disable()->isChecked());
    QVERIFY(lockedEnabled(false));

    // No account selected: only the check box's own rule differs.
    open.Users()->clearSelection();
    QVERIFY(!open.Disable()->isEnabled());
    QVERIFY(!open.Disable()->isChecked());
    QVERIFY(lockedEnabled(false));

    ClickRow(open.Users(), QStringLiteral("guest"));
    QTest::mouseClick(open.Disable(), Qt::LeftButton);
    const std::vector<CUser>& result = open.Ok(); // OK writes the shown account back
    QVERIFY(FindByName(result, "guest")->m_bAccountDisabled);
    QVERIFY(FindByName(result, "bob")->m_bAccountDisabled);
    QVERIFY(!FindByName(result, "Alice")->m_bAccountDisabled);
}

void AccountsDialogTest::keyboardMovesTheShownAccount()
{
    std::vector<CUser> users = ThreeAccounts();
    // A fourth row, so that End, Up and Home each lead to a different one: from Alice down to bob,
    // to zoe at the end, up to guest, and back to Alice.
    users.push_back(MakeUser("zoe", "", {MakeGrant("/home/zoe", "", true)}));
    SOpenDialog open(users, "alice");
    QTreeWidget* pUsers = open.Users();
    pUsers->setFocus();
    // Reads row 0 without a check, which works because each of these accounts has at least one
    // grant.
    auto shownGrant = [&] { return open.Grants()->topLevelItem(0)->text(0); };
    QTest::keyClick(pUsers, Qt::Key_Down);
    QCOMPARE(SelectedText(pUsers), QStringLiteral("bob"));
    QCOMPARE(shownGrant(), QStringLiteral("/home/bob"));
    QTest::keyClick(pUsers, Qt::Key_End);
    QCOMPARE(shownGrant(), QStringLiteral("/home/zoe"));
    QTest::keyClick(pUsers, Qt::Key_Up);
    QCOMPARE(shownGrant(), QStringLiteral("/srv/ftp/pub"));
    QTest::keyClick(pUsers, Qt::Key_Home);
    QCOMPARE(SelectedText(pUsers), QStringLiteral("Alice"));
    QCOMPARE(shownGrant(), QStringLiteral("/home/alice"));

    // The frame's mnemonic brings the keyboard to the list it names.
    open.dialog.activateWindow();
    // Qt reports a focus widget only for the active window, and activation is up to the window
    // system, so the test waits for it before using the keyboard.
    QVERIFY(QTest::qWaitForWindowActive(&open.dialog));
    // The focus is first moved away from the list; otherwise the check after Alt+U would pass even
    // if the mnemonic did nothing.
    open.Button(Ids::IDC_ADD_USER)->setFocus();
    QTest::keyClick(&open.dialog, Qt::Key_U, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), pUsers);
    QCOMPARE(pUsers->accessibleName(), QStringLiteral("Users Accounts"));
}

void AccountsDialogTest::resizingStretchesTheGrantsAndKeepsButtonsInTheirCorner()
{
    SOpenDialog open(ThreeAccounts());
    CAccountsDialog& dialog = open.dialog;
    const QSize sizeStart = dialog.size();
    // The dialog opens at its smallest size, so the layout has to handle growth only.
    QCOMPARE(dialog.minimumSize(), sizeStart);

    auto distanceToCorner = [&](int nId) {
        const QRect rc = open.Button(nId)->geometry();
        // QRect::right() and bottom() are one less than the true edge, so each distance is one too
        // large. That does not matter here, since distances are only compared with each other.
        return QPoint(dialog.width() - rc.right(), dialog.height() - rc.bottom());
    };
    const QRect rcGrants = open.Grants()->geometry();
    const QRect rcUsers = open.Users()->geometry();
    const QRect rcAddGrant = open.Button(Ids::IDC_ADD_GRANT)->geometry();
    const QPoint cornerOk = distanceToCorner(1), cornerCancel = distanceToCorner(2);
    const QPoint cornerHome = distanceToCorner(Ids::IDC_SET_HOME),
                 cornerDelete = distanceToCorner(Ids::IDC_DELETE_GRANT);

    dialog.resize(sizeStart.width() + 150, sizeStart.height() + 90);
    QApplication::processEvents();
    // Only the right and bottom edges move, by 150 and 90: the grants list takes up all the new
    // room in both directions.
    QCOMPARE(open.Grants()->geometry(), rcGrants.adjusted(0, 0, 150, 90));
    // The users list grows in height only, so its width and the left edge of the grants list stay
    // fixed.
    QCOMPARE(open.Users()->geometry(), rcUsers.adjusted(0, 0, 0, 90));
    // This button keeps its distance to the left and bottom edges: it moves down by 90 but not
    // sideways, unlike the four measured from the right corner.
    QCOMPARE(open.Button(Ids::IDC_ADD_GRANT)->geometry(), rcAddGrant.translated(0, 90));
    QCOMPARE(distanceToCorner(1), cornerOk);
    QCOMPARE(distanceToCorner(2), cornerCancel);
    QCOMPARE(distanceToCorner(Ids::IDC_SET_HOME), cornerHome);
    QCOMPARE(distanceToCorner(Ids::IDC_DELETE_GRANT), cornerDelete);

    // Back to the start size (never smaller): everything where it began.
    dialog.resize(sizeStart.width() - 100, sizeStart.height() - 100);
    QApplication::processEvents();
    QCOMPARE(dialog.size(), sizeStart);
    QCOMPARE(open.Grants()->geometry(), rcGrants);

    auto* pGrip = Control<QSizeGrip>(&dialog, 59393);
    QVERIFY(pGrip && pGrip->isVisible());
    dialog.showMaximized();
    // The window system may apply the new state later, so these checks are repeated until they
    // hold or time out. The grip is hidden while maximized and has to return afterwards.
    QTRY_VERIFY(dialog.isMaximized());
    QTRY_VERIFY(!pGrip->isVisible());
    dialog.showNormal();
    QTRY_VERIFY(pGrip->isVisible());
}

void AccountsDialogTest::usersFileChangesOnlyOnOk()
{
    CTempDir folder;
    CAccountStore store;
    store.SetFileName(folder / "users.dat");
    QVERIFY(store.ReplaceUsers(ThreeAccounts()));
    // Read back from disk, so the later comparison is with the exact bytes the store wrote.
    const std::string strBefore = folder.ReadFile("users.dat");

    // Cancel after edits (a password typed and kept by moving on, an account
    // deleted): not a byte changes, and the store keeps its accounts.
    auto pbCancelled = OnNextModal<CAccountsDialog>([](CAccountsDialog* pDialog) {
        auto* pUsers = Control<QTreeWidget>(pDialog, Ids::IDC_USERS_LIST);
        QTest::keyClicks(Control<QLineEdit>(pDialog, Ids::IDC_PASSWORD), QStringLiteral("changed"));
        // Moving to guest makes the dialog take over bob's typed password, so Cancel has to drop a
        // change already in the working copy as well as one still in the box.
        ClickRow(pUsers, QStringLiteral("guest"));
        Control<QPushButton>(pDialog, Ids::IDC_DELETE_USER)->click();
        Control<QPushButton>(pDialog, 2)->click();
    });
    QVERIFY(!RunUserAccountsDialog(nullptr, store, "bob"));
    // Without this flag the checks that follow would also pass if the dialog had never opened and
    // nothing had been edited.
    QVERIFY(*pbCancelled);
    QCOMPARE(folder.ReadFile("users.dat"), strBefore);
    CUser bob, guest;
    // GetUser fills bob and the && stops if it fails, so the passwords are tested only on an
    // account that was really found.
    QVERIFY(store.GetUser("bob", bob) && bob.CheckPassword("builder") && !bob.CheckPassword("changed"));
    QVERIFY(store.GetUser("guest", guest));

    // OK: the edited copy replaces the store's accounts and the file at once.
    auto pbAccepted = OnNextModal<CAccountsDialog>([](CAccountsDialog* pDialog) {
        auto* pPassword = Control<QLineEdit>(pDialog, Ids::IDC_PASSWORD);
        pPassword->setFocus();
        QTest::keyClicks(pPassword, QStringLiteral("changed"));
        Control<QPushButton>(pDialog, 1)->click();
    });
    QVERIFY(RunUserAccountsDialog(nullptr, store, "bob"));
    QVERIFY(*pbAccepted);
    const std::string strAfter = folder.ReadFile("users.dat");
    QVERIFY(strAfter != strBefore);
    std::vector<CUser> saved;
    // The file is parsed on its own, without the store, to prove that the change reached the disk
    // and not just the accounts in memory.
    QVERIFY(CAccountStore::ParseUsers(strAfter, saved));
    QCOMPARE(saved.size(), size_t(3));
    QVERIFY(FindByName(saved, "bob")->CheckPassword("changed"));
    // The new password works for bob but its text must not appear anywhere in the file: only the
    // verifier is written.
    QVERIFY(strAfter.find("changed") == std::string::npos);
    QVERIFY(store.GetUser("bob", bob) && bob.CheckPassword("changed"));
}

void AccountsDialogTest::failedSaveIsShownWithTheFileAndTheReason()
{
    CTempDir folder;
    std::string strFile;
    int nExpectedError = 0;
    if (::geteuid() != 0) {
        folder.MakeDir("program");
        // Mode 0555 lets the folder be entered but not written to, so creating the users file in
        // it fails with EACCES.
        QVERIFY(::chmod((folder / "program").c_str(), 0555) == 0);
        strFile = folder / "program/users.dat";
        nExpectedError = EACCES;
    } else {
        // Root writes into any folder whatever its mode; a "folder" that is a
        // file stops everyone.
        folder.WriteFile("program", "not a folder");
        strFile = folder / "program/users.dat";
        // A path that goes through a plain file fails with ENOTDIR, and this holds for root too.
        nExpectedError = ENOTDIR;
    }
    CAccountStore store;
    store.SetFileName(strFile);

    OnNextModal<CAccountsDialog>([](CAccountsDialog* pDialog) {
        // Prepared inside the outer handler, because the name dialog is opened by the next click,
        // while the accounts dialog is already running.
        AnswerName(QStringLiteral("carol"));
        Control<QPushButton>(pDialog, Ids::IDC_ADD_USER)->click();
        Control<QPushButton>(pDialog, 1)->click();
    });
    // The warning appears before RunUserAccountsDialog returns, so it has to be expected in
    // advance.
    auto pMessage = ExpectMessage();
    // The result is true although the save failed: it tells that the user pressed OK, not that the
    // file was written. The failure is reported by the message box alone.
    QVERIFY(RunUserAccountsDialog(nullptr, store));
    QVERIFY(pMessage->m_bShown);
    QCOMPARE(pMessage->m_nIcon, QMessageBox::Warning);
    QVERIFY2(pMessage->m_strText.contains(QString::fromStdString(strFile)), qPrintable(pMessage->m_strText));
    // strerror gives text in the local 8-bit encoding, so it is converted from that; the reason is
    // then found in a translated system as well.
    QVERIFY2(pMessage->m_strText.contains(QString::fromLocal8Bit(std::strerror(nExpectedError))),
             qPrintable(pMessage->m_strText));
    // The server already uses the edited accounts.
    CUser carol;
    // The edited accounts take effect in memory even if the file cannot be written, so carol
    // exists in the store.
    QVERIFY(store.GetUser("carol", carol));
    if (::geteuid() != 0)
        ::chmod((folder / "program").c_str(), 0755);
}

QTEST_MAIN(AccountsDialogTest)
#include "AccountsDialogTest.moc"
