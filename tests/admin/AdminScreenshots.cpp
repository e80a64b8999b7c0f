// Renders every account dialog, every wizard page and the security page to
// PNG files in the folder given, offscreen, for people to look at.
//   admin_screenshots <output folder>

#include "accounts/User.h"
#include "admin/AccountsDialog.h"
#include "admin/FolderDialog.h"
#include "admin/NewUserDialog.h"
#include "admin/SaveFailure.h"
#include "admin/WizardSheet.h"
#include "engine/ServerEngine.h"
#include "views/AddressDialog.h"
#include "settings/SettingsStore.h"
#include "views/FilterPage.h"
#include "tests/admin/AccountsTestSupport.h"
#include "tests/admin/ModalDriver.h"
#include "tests/support/LineClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTreeWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace {

QString g_strOutput;

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void Save(QWidget* pWidget, const QString& strName)
{
    pWidget->show();
    Settle();
    const QString strPath = QDir(g_strOutput).filePath(strName + QStringLiteral(".png"));
    if (!pWidget->grab().save(strPath))
        std::fprintf(stderr, "could not write %s\n", qPrintable(strPath));
    else
        std::printf("%s\n", qPrintable(strPath));
}

std::vector<CUser> SampleAccounts()
{
    std::vector<CUser> users(4);
    users[0].m_strName = "guest";
    users[0].m_DirectoryArray = {MakeGrant("/srv/ftp/pub", "", true, false)};
    users[1].m_strName = "Alice";
    users[1].m_strPassword = "$argon2id$sample";
    users[1].m_DirectoryArray = {MakeGrant("/home/alice", "", true, true),
                                 MakeGrant("/srv/ftp/pub", "pub", false, false),
                                 MakeGrant("/srv/media/photos/2024", "photos", false, true)};
    users[2].m_strName = "backup";
    users[2].m_strPassword = "$argon2id$sample";
    users[2].m_bAccountDisabled = true;
    users[2].m_DirectoryArray = {MakeGrant("/var/backups", "", true, true)};
    users[3].m_strName = "bob";
    return users;
}

// The next message box, as the program shows it; then it is closed.
void SaveNextMessage(const QString& strName)
{
    OnNextModal<QMessageBox>([strName](QMessageBox* pBox) {
        Save(pBox, strName);
        pBox->buttons().first()->click();
    });
}

void RenderAccountsDialog()
{
    CAccountsDialog dialog;
    dialog.m_WorkingUsers = SampleAccounts();
    dialog.m_strSelectUser = "alice";
    Save(&dialog, QStringLiteral("accounts-dialog"));

    auto* pUsers = dialog.findChild<QTreeWidget*>(QStringLiteral("id1032"));
    for (int i = 0; i < pUsers->topLevelItemCount(); ++i) {
        if (pUsers->topLevelItem(i)->text(0) == QLatin1String("backup"))
            pUsers->setCurrentItem(pUsers->topLevelItem(i));
    }
    Save(&dialog, QStringLiteral("accounts-dialog-disabled"));

    dialog.resize(dialog.width() + 260, dialog.height() + 160);
    Save(&dialog, QStringLiteral("accounts-dialog-larger"));

    dialog.showMaximized();
    Save(&dialog, QStringLiteral("accounts-dialog-maximised"));
}

void RenderSmallDialogs()
{
    CNewUserDialog addUser;
    Save(&addUser, QStringLiteral("new-user-add"));
    CNewUserDialog editUser(nullptr, QStringLiteral("alice"), QStringLiteral("Edit User"));
    Save(&editUser, QStringLiteral("new-user-edit"));

    CDirectory home;
    home.m_bIsHomeDir = true;
    CFolderDialog addHome(nullptr, home);
    Save(&addHome, QStringLiteral("folder-add-home"));
    CFolderDialog editGrant(nullptr, MakeGrant("/srv/media/photos/2024", "photos", false, true),
                            QStringLiteral("Edit Directory"));
    Save(&editGrant, QStringLiteral("folder-edit-alias"));

    CAccountsDialog accounts;
    accounts.m_WorkingUsers = SampleAccounts();
    accounts.show();
    OnNextModal<CNewUserDialog>([](CNewUserDialog* pDialog) {
        pDialog->findChild<QLineEdit*>(QStringLiteral("id1028"))->setText(QStringLiteral("Guest"));
        pDialog->accept();
    });
    SaveNextMessage(QStringLiteral("message-user-exists"));
    accounts.findChild<QPushButton*>(QStringLiteral("id1017"))->click();
}

void RenderWizard(const QString& strFolder)
{
    CWizardSheet wizard;
    wizard.show();
    Settle();
    // The three refusals, each on its own page.
    auto refuse = [&](const QString& strMessage) {
        SaveNextMessage(strMessage);
        wizard.next();
    };
    refuse(QStringLiteral("message-wizard-name"));
    wizard.currentPage()->findChild<QLineEdit*>(QStringLiteral("id1019"))->setText(QStringLiteral("carol"));
    wizard.next();
    wizard.currentPage()->findChild<QLineEdit*>(QStringLiteral("id1013"))->setText(QStringLiteral("one"));
    refuse(QStringLiteral("message-wizard-passwords"));
    wizard.currentPage()->findChild<QLineEdit*>(QStringLiteral("id1013"))->clear();
    wizard.next();
    wizard.currentPage()->findChild<QLineEdit*>(QStringLiteral("id1075"))->setText(strFolder + QStringLiteral("/none"));
    refuse(QStringLiteral("message-wizard-folder"));
    wizard.restart();
    const char* const names[] = {"wizard-1-name", "wizard-2-password", "wizard-3-home", "wizard-4-rights",
                                 "wizard-5-finish"};
    for (int nPage = 0; nPage < 5; ++nPage) {
        QWizardPage* pPage = wizard.currentPage();
        if (nPage == 0)
            pPage->findChild<QLineEdit*>(QStringLiteral("id1019"))->setText(QStringLiteral("carol"));
        if (nPage == 1) {
            pPage->findChild<QLineEdit*>(QStringLiteral("id1013"))->setText(QStringLiteral("secret"));
            pPage->findChild<QLineEdit*>(QStringLiteral("id1021"))->setText(QStringLiteral("secret"));
        }
        if (nPage == 2)
            pPage->findChild<QLineEdit*>(QStringLiteral("id1075"))->setText(strFolder);
        if (nPage == 3) {
            pPage->findChild<QCheckBox*>(QStringLiteral("id1053"))->setChecked(true);
            pPage->findChild<QCheckBox*>(QStringLiteral("id1057"))->setChecked(true);
        }
        Save(&wizard, QString::fromLatin1(names[nPage]));
        wizard.next();
    }
    wizard.TakeResult(); // lets the password's worker finish before the program ends
}

void RenderSecurityPage(const QString& strData)
{
    CServerEngine engine;
    CSettingsStore store;
    engine.GetAddressFilter().SetFileName((strData + QStringLiteral("/security.dat")).toStdString());
    engine.GetAddressFilter().SetBlockedList({"192.168.0.*", "10.0.0.9", "9.0.0.1", "172.16.4.20"});
    engine.GetAddressFilter().SetAllowedList({"127.0.0.1", "192.168.1.*"});
    {
        CFilterPage page(engine, store);
        page.ShowLocalAddresses({"192.168.1.20", "10.8.0.3"});
        Save(&page, QStringLiteral("security-page"));
        page.resize(page.width() + 200, page.height());
        Save(&page, QStringLiteral("security-page-wider"));
        page.findChild<QCheckBox*>(QStringLiteral("id1070"))->click();
        page.resize(page.width() - 200, page.height());
        Save(&page, QStringLiteral("security-page-block-all"));
        page.findChild<QCheckBox*>(QStringLiteral("id1070"))->click();
    }
    // Two addresses banned after failed logins, in a taller page.
    SServerLimits limits;
    limits.m_nAutoBanFailures = 1;
    engine.SetLimits(limits);
    engine.SetFailedLoginDelay(0);
    engine.SetPort(0);
    if (engine.Start()) {
        for (const char* szSource : {"127.0.0.2", "127.0.0.3"}) {
            CLineClient client;
            if (client.Connect(engine.GetListeningPort(), "127.0.0.1", szSource)) {
                client.ReadReply();
                client.Command("USER nobody");
                client.Command("PASS guess");
            }
        }
        CFilterPage page(engine, store);
        page.ShowLocalAddresses({"192.168.1.20", "10.8.0.3"});
        page.resize(page.width(), page.height() + 60);
        auto* pBans = page.findChild<QTreeWidget*>(QStringLiteral("id1075"));
        pBans->setCurrentItem(pBans->topLevelItem(0));
        Save(&page, QStringLiteral("security-page-bans"));
        engine.Stop();
    }

    CAddressDialog addAddress;
    Save(&addAddress, QStringLiteral("address-add"));
    CAddressDialog editAddress(nullptr, QStringLiteral("192.168.0.*"), QStringLiteral("Edit IP address"));
    Save(&editAddress, QStringLiteral("address-edit"));

    SaveNextMessage(QStringLiteral("message-save-failed"));
    ShowSaveFailure(nullptr, "/opt/quorix/security.dat", EACCES);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of this run reaches the user's own settings or data files.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", (scratch.path() + QStringLiteral("/config")).toLocal8Bit());

    QApplication app(argc, argv);
    g_strOutput = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_strOutput);

    RenderAccountsDialog();
    RenderSmallDialogs();
    RenderWizard(scratch.path());
    RenderSecurityPage(scratch.path());
    return 0;
}
