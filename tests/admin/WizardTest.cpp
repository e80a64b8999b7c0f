// The new-account wizard: its checks, Cancel, and its result as both of its
// callers apply it, ending with a login by curl against a running server.

#include "accounts/AccountStore.h"
#include "admin/AccountsDialog.h"
#include "admin/RunAccountDialogs.h"
#include "admin/WizardResult.h"
#include "admin/WizardSheet.h"
#include "engine/ServerEngine.h"
#include "tests/admin/AccountsTestSupport.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/admin/ModalDriver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <fstream>

namespace {

// Holds what one run through the wizard types in. The defaults form a complete, matching entry
// except for the folder, which starts empty; a test that goes past the third page must set it to
// an existing directory, because that page refuses an empty one.
struct SWizardInput
{
    QString m_strName = QStringLiteral("carol");
    QString m_strPassword = QStringLiteral("secret");
    QString m_strConfirm = QStringLiteral("secret");
    QString m_strFolder;
    // Entry i belongs to the check box RIGHT_IDS[i], so by default 1053 and 1057 get checked and
    // the three between them cleared.
    bool m_bRights[5] = {true, false, false, false, true};
};

// Must keep the order of SWizardInput::m_bRights, since FillPage pairs the two arrays by index.
const int RIGHT_IDS[5] = {1053, 1054, 1055, 1056, 1057};

// Fills the shown page from the input.
void FillPage(CWizardSheet* pWizard, const SWizardInput& input)
{
    // Works on the current page alone, so callers fill and move on page by page. The fifth page
    // matches no branch and is left as it is.
    QWizardPage* pPage = pWizard->currentPage();
    if (pPage == pWizard->m_pPage1) {
        Control<QLineEdit>(pPage, Ids::IDC_WIZARD_NAME)->setText(input.m_strName);
    } else if (pPage == pWizard->m_pPage2) {
        Control<QLineEdit>(pPage, Ids::IDC_WIZARD_PASSWORD)->setText(input.m_strPassword);
        Control<QLineEdit>(pPage, Ids::IDC_WIZARD_CONFIRM)->setText(input.m_strConfirm);
    } else if (pPage == pWizard->m_pPage3) {
        Control<QLineEdit>(pPage, Ids::IDC_WIZARD_HOME_DIR)->setText(input.m_strFolder);
    } else if (pPage == pWizard->m_pPage4) {
        // Sets each box to a definite state, so the outcome does not depend on what the page had
        // checked beforehand.
        for (int i = 0; i < 5; ++i)
            Control<QCheckBox>(pPage, RIGHT_IDS[i])->setChecked(input.m_bRights[i]);
    }
}

// Goes through the pages as a user would: fill, Next, and Finish on the last
// page; or Cancel on page nCancelAt (0 to 4), or closing the window there.
void Drive(CWizardSheet* pWizard, const SWizardInput& input, int nCancelAt = -1, bool bCloseWindow = false)
{
    // The loop counts clicks, not pages reached: a page that refuses its input would put nPage
    // ahead of the wizard, so the input has to pass each page before nCancelAt. With the default
    // of -1 no page matches and the run ends with Finish.
    for (int nPage = 0; nPage < 5; ++nPage) {
        FillPage(pWizard, input);
        // Comes after FillPage, so the wizard is abandoned with data already entered on this page.
        if (nPage == nCancelAt) {
            if (bCloseWindow)
                pWizard->close();
            else
                pWizard->button(QWizard::CancelButton)->click();
            return;
        }
        pWizard->button(nPage == 4 ? QWizard::FinishButton : QWizard::NextButton)->click();
    }
}

// Has to be called before the code that opens the wizard, as that call blocks until the wizard
// closes. The lambda keeps its own copy of the input, so the caller's may change or go away. The
// returned flag tells whether a wizard was really driven.
std::shared_ptr<bool> DriveNextWizard(const SWizardInput& input, int nCancelAt = -1, bool bCloseWindow = false)
{
    return OnNextModal<CWizardSheet>([=](CWizardSheet* pWizard) { Drive(pWizard, input, nCancelAt, bCloseWindow); });
}

} // namespace

class WizardTest : public QObject
{
    Q_OBJECT

private slots:
    void pagesRefuseWhatTheyCannotUse_data();
    void pagesRefuseWhatTheyCannotUse();
    void valuesStayWhileMovingBackAndForth();
    void cancelOnAnyPageChangesNothing_data();
    void cancelOnAnyPageChangesNothing();
    void resultUpdatesAnAccountOfTheSameNameInAnyCase();
    void resultGoesStraightIntoTheStoreAndLogsInWithCurl();
    void resultFromTheAccountsDialogIsSelectedAndCancelDiscardsIt();
    void resultWinsOverEditsOfTheShownAccount();
};

// The page column is the index of the page that must refuse. Values for earlier pages have to be
// acceptable, or the test never gets there: the folder rows leave both passwords empty, which
// match and therefore pass page 1.
void WizardTest::pagesRefuseWhatTheyCannotUse_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("folder"); // "FILE" and "MISSING" name prepared paths
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("focusId");

    const QString strNoMatch =
        QStringLiteral("The passwords do not match!\nPlease make sure 'Password' and 'Confirm Password' are the same.");
    QTest::newRow("empty name") << 0 << ""
                                << ""
                                << ""
                                << ""
                                << "Account Wizard"
                                << "You must enter an account name." << Ids::IDC_WIZARD_NAME;
    // The two differ only in the case of one letter, so a comparison that ignores case would fail
    // this row.
    QTest::newRow("passwords differ") << 1 << "carol"
                                      << "secret"
                                      << "Secret"
                                      << ""
                                      << "Connection Wizard" << strNoMatch << Ids::IDC_WIZARD_PASSWORD;
    // Guards against skipping the comparison when the password itself is empty.
    QTest::newRow("confirmation only") << 1 << "carol"
                                       << ""
                                       << "x"
                                       << ""
                                       << "Connection Wizard" << strNoMatch << Ids::IDC_WIZARD_PASSWORD;
    QTest::newRow("no folder") << 2 << "carol"
                               << ""
                               << ""
                               << ""
                               << "Account Wizard"
                               << "You must specify a home directory." << Ids::IDC_WIZARD_HOME_DIR;
    // This path exists but is no directory, so testing for mere existence would not be enough to
    // refuse it.
    QTest::newRow("a file") << 2 << "carol"
                            << ""
                            << ""
                            << "FILE"
                            << "Account Wizard"
                            << "The directory you entered is not valid." << Ids::IDC_WIZARD_HOME_DIR;
    QTest::newRow("missing folder") << 2 << "carol"
                                    << ""
                                    << ""
                                    << "MISSING"
                                    << "Account Wizard"
                                    << "The directory you entered is not valid." << Ids::IDC_WIZARD_HOME_DIR;
}

void WizardTest::pagesRefuseWhatTheyCannotUse()
{
    QFETCH(int, page);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, folder);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, focusId);

    CTempDir temp;
    // Only file.txt is created; the path built for "MISSING" stays absent.
    temp.WriteFile("file.txt", "not a folder");
    if (folder == QLatin1String("FILE"))
        folder = QString::fromStdString(temp / "file.txt");
    else if (folder == QLatin1String("MISSING"))
        folder = QString::fromStdString(temp / "missing");

    CWizardSheet wizard;
    QCOMPARE(wizard.windowTitle(), QStringLiteral("New Account Wizard"));
    QCOMPARE(wizard.wizardStyle(), QWizard::ModernStyle);
    wizard.show();
    QApplication::processEvents();
    SWizardInput input;
    input.m_strName = name;
    input.m_strPassword = password;
    input.m_strConfirm = confirm;
    input.m_strFolder = QString::fromStdString(temp.Path());
    // Walks over the pages before the one under test; for page 2 that is two calls of next().
    for (int i = 0; i < page; ++i) {
        FillPage(&wizard, input);
        wizard.next();
    }
    // Without this check, an early refusal would let the rest of the test run against the wrong
    // page.
    QCOMPARE(wizard.currentId(), page);
    input.m_strFolder = folder;
    FillPage(&wizard, input);
    // Scheduled before the click, because the message box blocks inside click() until the timer
    // answers it. Once click() returns, pMessage holds what the box said.
    auto pMessage = ExpectMessage();
    wizard.button(QWizard::NextButton)->setFocus(); // the page must bring the focus back to the box
    wizard.button(QWizard::NextButton)->click();
    QVERIFY(pMessage->m_bShown);
    QCOMPARE(pMessage->m_strCaption, caption);
    QCOMPARE(pMessage->m_strText, text);
    QCOMPARE(pMessage->m_nIcon, QMessageBox::Warning);
    QCOMPARE(wizard.currentId(), page);
    // Asks the wizard for its own focus child, which does not depend on the window being the
    // active one on the desktop.
    QCOMPARE(wizard.focusWidget(), Control<QWidget>(wizard.currentPage(), focusId));
}

// By default QWizard resets a page's registered fields when the user goes back, so keeping the
// values is behaviour that can easily be lost. The test goes from page 0 to 4, back to 0, and
// forward again.
void WizardTest::valuesStayWhileMovingBackAndForth()
{
    CTempDir temp;
    CWizardSheet wizard;
    wizard.show();
    SWizardInput input;
    input.m_strFolder = QString::fromStdString(temp.Path());
    for (int i = 0; i < 4; ++i) {
        FillPage(&wizard, input);
        wizard.next();
    }
    for (int i = 0; i < 4; ++i)
        wizard.back();
    QCOMPARE(Control<QLineEdit>(wizard.m_pPage1, Ids::IDC_WIZARD_NAME)->text(), QStringLiteral("carol"));
    QCOMPARE(Control<QLineEdit>(wizard.m_pPage2, Ids::IDC_WIZARD_CONFIRM)->text(), QStringLiteral("secret"));
    QCOMPARE(Control<QLineEdit>(wizard.m_pPage3, Ids::IDC_WIZARD_HOME_DIR)->text(), input.m_strFolder);
    QVERIFY(Control<QCheckBox>(wizard.m_pPage4, 1057)->isChecked());
    // The first page offers no way back; the last one finishes.
    QVERIFY(!wizard.button(QWizard::BackButton)->isVisible());
    // Nothing is filled in this time: the last page is reached only if the retained values still
    // pass the checks of the pages on the way.
    for (int i = 0; i < 4; ++i)
        wizard.next();
    QVERIFY(wizard.button(QWizard::FinishButton)->isVisible());
    QVERIFY(!wizard.button(QWizard::NextButton)->isVisible());
    QVERIFY(!wizard.button(QWizard::HelpButton)->isVisible());
}

void WizardTest::cancelOnAnyPageChangesNothing_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("closeWindow");
    for (int i = 0; i < 5; ++i)
        QTest::newRow(qPrintable(QStringLiteral("Cancel on page %1").arg(i + 1))) << i << false;
    // Closing the window takes another route than the Cancel button and must have the same effect.
    QTest::newRow("window closed on page 3") << 2 << true;
    QTest::newRow("window closed on the last page") << 4 << true;
}

void WizardTest::cancelOnAnyPageChangesNothing()
{
    QFETCH(int, page);
    QFETCH(bool, closeWindow);
    CTempDir temp;
    CAccountStore store;
    store.SetFileName(temp / "users.dat");
    SWizardInput input;
    input.m_strFolder = QString::fromStdString(temp.Path());
    auto pbRan = DriveNextWizard(input, page, closeWindow);
    QVERIFY(!RunAccountWizard(nullptr, store));
    // RunAccountWizard returning false is not enough, since a wizard rejected at the time limit
    // could give the same result. The flag shows that the intended cancel took place.
    QVERIFY(*pbRan);
    std::vector<CUser> users;
    store.CopyUsers(users);
    QVERIFY(users.empty());
    // Nothing was saved before, so the file must not even exist.
    QVERIFY(!std::ifstream(temp / "users.dat").good());
}

void WizardTest::resultUpdatesAnAccountOfTheSameNameInAnyCase()
{
    std::vector<CUser> users = {
        MakeUser("alice"), MakeUser("Bob", "old", {MakeGrant("/home/bob", "", true), MakeGrant("/srv", "srv")}, true)};
    SWizardResult result;
    result.m_strName = "BOB";
    // The result carries the password in its stored form, so a throwaway user converts the plain
    // text first.
    CUser verifier;
    verifier.SetPassword("new");
    result.m_strStoredPassword = verifier.m_strPassword;
    result.m_strHomeDir = "/data/bob";
    result.m_Rights.m_bAllowUpload = true;
    // Starts as the opposite of the expected value, so that false can only come from the call.
    bool bAdded = true;
    QCOMPARE(ApplyWizardResult(users, result, &bAdded), size_t(1));
    QVERIFY(!bAdded);
    // This and home below refer into the vector; the second ApplyWizardResult appends a user and
    // may move the elements, so neither may be used after it.
    const CUser& bob = users[1];
    QCOMPARE(bob.m_strName, std::string("BOB"));
    QVERIFY(bob.CheckPassword("new") && !bob.CheckPassword("old"));
    QVERIFY(!bob.m_bAccountDisabled);
    // Two earlier grants plus the new home make three; the new one is appended last.
    QCOMPARE(bob.m_DirectoryArray.size(), size_t(3));
    QVERIFY(!bob.m_DirectoryArray[0].m_bIsHomeDir); // the old home stays, as an ordinary grant
    QCOMPARE(bob.m_DirectoryArray[1].m_strAlias, std::string("srv"));
    const CDirectory& home = bob.m_DirectoryArray[2];
    QVERIFY(home.m_bIsHomeDir && home.m_strAlias.empty() && home.m_strDir == "/data/bob");
    QVERIFY(home.m_bAllowUpload && !home.m_bAllowDownload && !home.m_bAllowCreateDir);
    QCOMPARE(bob.GetHomeDir(), &home);

    result.m_strName = "carol";
    // An empty stored password means that any password is accepted, as the check below shows.
    result.m_strStoredPassword.clear();
    QCOMPARE(ApplyWizardResult(users, result, &bAdded), size_t(2));
    QVERIFY(bAdded);
    QVERIFY(users[2].m_strPassword.empty() && users[2].CheckPassword("anything"));
    QCOMPARE(users[2].m_DirectoryArray.size(), size_t(1));
}

void WizardTest::resultGoesStraightIntoTheStoreAndLogsInWithCurl()
{
    if (!ProgramAvailable("curl"))
        QSKIP("curl is not installed (scripts/setup.sh installs it)");
    CTempDir data, home;
    home.WriteFile("hello.txt", "hello from the wizard\n");
    CServerEngine engine;
    engine.GetAccountStore().SetFileName(data / "users.dat");
    engine.GetAddressFilter().SetFileName(data / "security.dat");
    engine.LoadDataFiles();
    // Port 0 lets the system pick a free port; GetListeningPort supplies the real one for the URL.
    engine.SetPort(0);
    QVERIFY(engine.Start());

    SWizardInput input;
    input.m_strFolder = QString::fromStdString(home.Path());
    auto pbRan = DriveNextWizard(input);
    // The engine is already running, so the login below also shows that a new account works
    // without a restart.
    QVERIFY(RunAccountWizard(nullptr, engine.GetAccountStore()));
    QVERIFY(*pbRan);

    std::vector<CUser> saved;
    // Reads the saved file back instead of asking the store, which proves the account reached the
    // disk.
    QVERIFY(CAccountStore::ParseUsers(data.ReadFile("users.dat"), saved));
    QCOMPARE(saved.size(), size_t(1));
    QVERIFY(saved[0].CheckPassword("secret"));

    const std::string strUrl = "ftp://127.0.0.1:" + std::to_string(engine.GetListeningPort()) + "/hello.txt";
    // Longer than curl's own 30 seconds, so a stalled transfer ends with curl's exit code first.
    const auto limit = std::chrono::seconds(60);
    SProcessResult good =
        RunProcess({"curl", "--silent", "--show-error", "--max-time", "30", "--user", "carol:secret", strUrl}, limit);
    QCOMPARE(good.nExitCode, 0);
    QCOMPARE(good.strOut, std::string("hello from the wizard\n"));
    // Shows that the first login succeeded because of its password and not because any would do.
    SProcessResult bad = RunProcess({"curl", "--silent", "--max-time", "30", "--user", "carol:wrong", strUrl}, limit);
    QCOMPARE(bad.nExitCode, 67); // curl: the login was denied
    engine.Stop();
}

void WizardTest::resultFromTheAccountsDialogIsSelectedAndCancelDiscardsIt()
{
    CTempDir temp;
    CAccountStore store;
    store.SetFileName(temp / "users.dat");
    QVERIFY(store.ReplaceUsers({MakeUser("alice"), MakeUser("zed")}));
    const std::string strBefore = temp.ReadFile("users.dat");

    SWizardInput input;
    input.m_strName = QStringLiteral("mallory");
    input.m_strFolder = QString::fromStdString(temp.Path());
    QString strSelected;
    int nRows = 0;
    // Capturing by reference works because RunUserAccountsDialog blocks while the action runs. The
    // findings are copied into locals for checking after the dialog has closed.
    auto pbDialog = OnNextModal<CAccountsDialog>([&](CAccountsDialog* pDialog) {
        // Its timer ignores the accounts dialog, which is of another type, and waits for the
        // wizard that the next click opens.
        DriveNextWizard(input);
        Control<QPushButton>(pDialog, Ids::IDC_ACCOUNT_WIZARD)->click();
        auto* pUsers = Control<QTreeWidget>(pDialog, Ids::IDC_USERS_LIST);
        strSelected = SelectedText(pUsers);
        nRows = pUsers->topLevelItemCount();
        Control<QPushButton>(pDialog, 2)->click();
    });
    QVERIFY(!RunUserAccountsDialog(nullptr, store));
    QVERIFY(*pbDialog);
    QCOMPARE(strSelected, QStringLiteral("mallory"));
    QCOMPARE(nRows, 3);
    // The stored file must be unchanged to the byte, although the dialog had listed a third
    // account.
    QCOMPARE(temp.ReadFile("users.dat"), strBefore);
    CUser user;
    QVERIFY(!store.GetUser("mallory", user));
}

void WizardTest::resultWinsOverEditsOfTheShownAccount()
{
    CTempDir temp;
    CAccountsDialog dialog;
    dialog.m_WorkingUsers = {MakeUser("alice", "old", {MakeGrant("/home/alice", "", true)}, true), MakeUser("bob")};
    // Set before show(), so that alice is the account whose values fill the boxes.
    dialog.m_strSelectUser = "alice";
    dialog.show();
    QApplication::processEvents();
    // Edits still in the boxes: a new password; the account enabled again.
    auto* pPassword = Control<QLineEdit>(&dialog, Ids::IDC_PASSWORD);
    Control<QCheckBox>(&dialog, Ids::IDC_DISABLE_ACCOUNT)->click();
    pPassword->setFocus();
    QTest::keyClicks(pPassword, QStringLiteral("typed"));

    SWizardInput input;
    input.m_strName = QStringLiteral("ALICE");
    input.m_strPassword = input.m_strConfirm = QStringLiteral("wizard");
    input.m_strFolder = QString::fromStdString(temp.Path());
    auto pbRan = DriveNextWizard(input);
    // A programmatic click does not move the focus, so the typed password is still in the box
    // being edited when the wizard opens.
    Control<QPushButton>(&dialog, Ids::IDC_ACCOUNT_WIZARD)->click();
    QVERIFY(*pbRan);
    auto* pUsers = Control<QTreeWidget>(&dialog, Ids::IDC_USERS_LIST);
    QCOMPARE(RowTexts(pUsers), QStringList({"ALICE", "bob"}));
    QCOMPARE(SelectedText(pUsers), QStringLiteral("ALICE"));
    // The former home remains as a grant beside the wizard's new one.
    QCOMPARE(Control<QTreeWidget>(&dialog, Ids::IDC_GRANTS_LIST)->topLevelItemCount(), 2);

    // Checked after this button as well, since leftover box contents written back at this point
    // would overwrite the wizard's password.
    Control<QPushButton>(&dialog, 1)->click();
    const CUser& alice = dialog.m_WorkingUsers[0];
    QVERIFY(alice.CheckPassword("wizard"));
    QVERIFY(!alice.CheckPassword("typed"));
    QVERIFY(!alice.m_bAccountDisabled);
    QCOMPARE(alice.GetHomeDir()->m_strDir, temp.Path());
}

QTEST_MAIN(WizardTest)
#include "WizardTest.moc"
