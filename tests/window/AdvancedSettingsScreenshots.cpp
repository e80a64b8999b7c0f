/*
 * Takes a fixed series of pictures of one advanced settings dialog, kept open throughout so that
 * later pictures build on earlier steps. Before each round of tab pictures it waits until the
 * dialog's checks are done, since their results appear on the tabs. The certificate maker's two
 * modal windows are answered by handlers lined up before the click that opens the first of them.
 */
#include "tests/window/AdvancedSettingsScreenshots.h"

#include "admin/ControlId.h"
#include "platform/TlsCertificateMaker.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/admin/ModalDriver.h"
#include "tests/window/ScreenshotSupport.h"
#include "tests/window/WindowHarness.h"
#include "views/AdvancedSettingsDialog.h"
#include "views/CertificateDialog.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <string>

namespace {
// One name per tab in tab order; SaveTabs indexes it by tab number, so a fifth tab needs a fifth
// name here.
const char* const TAB_NAMES[] = {"advanced-secure", "advanced-protocol", "advanced-network", "advanced-protection"};

void WaitForChecks(CAdvancedSettingsDialog& dialog)
{
    WaitUntil([&] { return !dialog.IsBusy(); }, 20000);
    Settle();
}

void SaveTabs(CAdvancedSettingsDialog& dialog, const QString& strSuffix)
{
    for (int nTab = 0; nTab < dialog.GetTabs()->count(); ++nTab) {
        dialog.GetTabs()->setCurrentIndex(nTab);
        Settle();
        SavePicture(dialog.grab(), QString::fromLatin1(TAB_NAMES[nTab]) + strSuffix);
    }
}

void SetText(CAdvancedSettingsDialog& dialog, const char* szKey, const char* szText)
{
    // A key whose field is no line edit is passed over silently.
    if (auto* pEdit = qobject_cast<QLineEdit*>(dialog.GetField(szKey)))
        pEdit->setText(QString::fromUtf8(szText));
}
} // namespace

void RenderAdvancedSettings(CWindowHarness& harness)
{
    CMainDialog& window = harness.Window();
    CAdvancedSettingsDialog dialog(
        harness.Settings(), harness.Folder().Path(), [&window] { return window.GetServerInUse(); },
        [&window] { return window.ApplyAdvancedSettings(); }, &window);
    dialog.show();
    WaitForChecks(dialog);
    SaveTabs(dialog, QString());

    // The certificate maker: its question, then its answer.
    OnNextModal<CCertificateDialog>([](CCertificateDialog* pQuestion) {
        Settle();
        SavePicture(pQuestion->grab(), QStringLiteral("advanced-create-certificate"));
        pQuestion->accept();
    });
    // Lined up before the click as well, since the message can open while the wait below runs.
    OnNextModal<QMessageBox>([](QMessageBox* pBox) {
        Settle();
        SavePicture(pBox->grab(), QStringLiteral("advanced-certificate-created"));
        AnswerWithFirstButton(pBox);
    });
    Control<QPushButton>(&dialog, Ids::IDC_CREATE_CERTIFICATE)->click();
    // Both conditions are needed: the certificate has to be made and its message answered before
    // the next pictures.
    WaitUntil([&] { return !dialog.IsBusy() && QApplication::activeModalWidget() == nullptr; }, 30000);
    WaitForChecks(dialog);

    // Notes and refusals: an inverted range, an address that is none, a
    // balancer named instead of numbered, a delay that is no number, a new
    // listen address while the server runs.
    window.OnStart();
    SetText(dialog, "PassivePortMin", "50100");
    SetText(dialog, "PassivePortMax", "50000");
    SetText(dialog, "PassiveAddress", "203.0.113.300");
    SetText(dialog, "ListenAddresses", "127.0.0.1, ::1");
    SetText(dialog, "ProxyProtocolFrom", "10.0.0.5, lb.example.test");
    SetText(dialog, "FailedLoginDelay", "1.5 s");
    WaitForChecks(dialog);
    SaveTabs(dialog, QStringLiteral("-notes"));

    // Back to the first tab, as SaveTabs leaves the last one selected.
    dialog.GetTabs()->setCurrentIndex(0);
    dialog.resize(dialog.minimumSizeHint());
    Settle();
    SavePicture(dialog.grab(), QStringLiteral("advanced-secure-smallest"));
    dialog.resize(1000, 640);
    Settle();
    SavePicture(dialog.grab(), QStringLiteral("advanced-secure-large"));
}
