// Server > Advanced Settings...: every field to the settings file and back,
// refusals with their reasons, the certificate check and maker, and what a
// client sees once the running server has the values, without a restart.
#include "admin/UiText.h"
#include "platform/TlsCertificateMaker.h"
#include "settings/ConfigurationCheck.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTable.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/admin/ModalDriver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/ExpectedTlsReplies.h"
#include "tests/support/LineClient.h"
#include "tests/support/TempDir.h"
#include "tests/window/WindowHarness.h"
#include "views/AdvancedSettingsDialog.h"
#include "views/CertificateDialog.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>

namespace {
// One field as a user fills it: a line edit's text, or "1"/"0" for a box.
struct SFieldValue
{
    // Decides the kind of control as well: SetField and FieldValue look the number up first as a
    // check box, then as a line edit.
    int m_nId;
    const char* m_szKey;
    const char* m_szValue;
};

// A value for every field of the dialog, none of them its default.
const SFieldValue EVERY_FIELD[] = {
    {Ids::IDC_TLS_CERTIFICATE, "TlsCertificate", "/srv/tls/cert.pem"},
    {Ids::IDC_TLS_KEY, "TlsKey", "/srv/tls/key.pem"},
    {Ids::IDC_REQUIRE_TLS, "RequireTls", "1"},
    {Ids::IDC_TLS_SESSION_REUSE, "TlsRequireSessionReuse", "1"},
    {Ids::IDC_EXTENSIONS, "Extensions", "1"},
    {Ids::IDC_LISTEN_ADDRESSES, "ListenAddresses", "127.0.0.1, ::1"},
    {Ids::IDC_PASSIVE_PORT_MIN, "PassivePortMin", "50000"},
    {Ids::IDC_PASSIVE_PORT_MAX, "PassivePortMax", "50099"},
    {Ids::IDC_PASSIVE_ADDRESS, "PassiveAddress", "203.0.113.10"},
    {Ids::IDC_PROXY_PROTOCOL_FROM, "ProxyProtocolFrom", "10.0.0.5, 10.0.1.*"},
    {Ids::IDC_PROXY_PROTOCOL_ON_DATA, "ProxyProtocolOnData", "1"},
    {Ids::IDC_FAILED_LOGIN_DELAY, "FailedLoginDelay", "250"},
    {Ids::IDC_LOGIN_TIMEOUT, "LoginTimeout", "45"},
    {Ids::IDC_AUTO_BAN_FAILURES, "AutoBanFailures", "7"},
    {Ids::IDC_AUTO_BAN_WINDOW, "AutoBanWindow", "120"},
    {Ids::IDC_AUTO_BAN_DURATION, "AutoBanDuration", "900"},
    {Ids::IDC_MAX_USERS_PER_ADDRESS, "MaxUsersPerAddress", "3"},
    {Ids::IDC_MAX_DOWNLOAD_KBPS, "MaxDownloadKBps", "512"},
    {Ids::IDC_MAX_UPLOAD_KBPS, "MaxUploadKBps", "256"},
    {Ids::IDC_TOTAL_DOWNLOAD_KBPS, "TotalDownloadKBps", "4096"},
    {Ids::IDC_TOTAL_UPLOAD_KBPS, "TotalUploadKBps", "2048"},
};

// Relies on Control giving null when the number belongs to another kind of control, which is how a
// box is told from a line edit. For a box only "1" ticks it; any other text clears it. QFAIL marks
// the test as failed but returns only from this helper, so the caller runs on.
void SetField(QWidget* pDialog, int nId, const QString& strValue)
{
    if (auto* pCheck = Control<QCheckBox>(pDialog, nId))
        pCheck->setChecked(strValue == QStringLiteral("1"));
    else if (auto* pEdit = Control<QLineEdit>(pDialog, nId))
        pEdit->setText(strValue);
    else
        QFAIL(qPrintable(QStringLiteral("no field %1").arg(nId)));
}

// Reads a field in the form SetField takes, so a value can be written and compared without knowing
// its control. The text for a missing field equals no value in the table, so a comparison fails
// and shows it.
QString FieldValue(QWidget* pDialog, int nId)
{
    if (auto* pCheck = Control<QCheckBox>(pDialog, nId))
        return pCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* pEdit = Control<QLineEdit>(pDialog, nId))
        return pEdit->text();
    return QStringLiteral("<no field>");
}

// The value as the settings file holds it; "<none>" when it holds none.
QString Stored(const std::string& strFile, const char* szKey)
{
    // Reads the file with QSettings directly and not through CSettingsStore, so that a mistake the
    // store makes both in writing and in reading still shows.
    QSettings file(QString::fromStdString(strFile), QSettings::IniFormat);
    const QVariant value = file.value(QStringLiteral("Settings/") + QString::fromLatin1(szKey));
    if (!value.isValid())
        return QStringLiteral("<none>");
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

QByteArray FileBytes(const std::string& strFile)
{
    QFile file(QString::fromStdString(strFile));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dialog checks its fields in the background, so the notes and the certificate status belong
// to the last edit only once it is no longer busy. Callers must test the result: false means that
// 20 seconds passed.
bool ChecksDone(CAdvancedSettingsDialog& dialog)
{
    return WaitUntil([&] { return !dialog.IsBusy(); }, 20000);
}

// Finds the label by number: a field's reason sits at the field's own number plus REASON_OFFSET. A
// hidden label and a missing one both give an empty text, which the tests read as no reason shown.
QString ReasonOf(QWidget* pDialog, int nId)
{
    QLabel* pReason = Control<QLabel>(pDialog, nId + Ids::REASON_OFFSET);
    // Shown unless hidden: on a tab not on show it is shown once its tab is.
    return pReason && !pReason->isHidden() ? pReason->text() : QString();
}

QString StatusOf(CAdvancedSettingsDialog& dialog)
{
    return Control<QLabel>(&dialog, Ids::IDC_CERTIFICATE_STATUS)->text();
}

// QVERIFY returns from this helper only, so after a missing button the caller goes on with the
// test already failed. QPushButton::click does nothing on a disabled button.
void Click(QWidget* pDialog, int nId)
{
    QPushButton* pButton = Control<QPushButton>(pDialog, nId);
    QVERIFY(pButton != nullptr);
    pButton->click();
}

// A certificate and key made as the maker makes them, for ftp.example.test.
struct SPair
{
    std::string m_strCertificate;
    std::string m_strKey;
};

// Writes two files named after strName: "tls/picked" gives tls/picked-cert.pem and
// tls/picked-key.pem, and the caller makes the folder tls first. A negative nDays makes a
// certificate that has already expired. A failure only logs a warning, and the paths are returned
// all the same.
SPair MakePair(const CTempDir& folder, const std::string& strName, int nDays = SELF_SIGNED_CERTIFICATE_DAYS)
{
    SCertificateRequest request;
    request.m_strCommonName = "ftp.example.test";
    request.m_IpAddresses = {"127.0.0.1"};
    request.m_nDays = nDays;
    SPair pair{folder / (strName + "-cert.pem"), folder / (strName + "-key.pem")};
    std::string strError;
    if (!WriteSelfSignedCertificate(request, pair.m_strCertificate, pair.m_strKey, strError))
        qWarning("%s", strError.c_str());
    return pair;
}

// Answers the certificate maker's question with the key given, then closes
// the message that tells what was made. What the message said is returned.
std::shared_ptr<SMessageSeen> AnswerCertificateMaker(int nKeyRadio, QString* pQuestion = nullptr)
{
    // Has to be lined up before the click that opens the question. Both values are captured by
    // copy because this function has returned by the time the handler runs; a string that
    // pQuestion points to has to live until then. The text is read before accept, while the
    // question is still open.
    OnNextModal<CCertificateDialog>([nKeyRadio, pQuestion](CCertificateDialog* pDialog) {
        if (pQuestion)
            *pQuestion = Control<QLabel>(pDialog, Ids::IDC_CERTIFICATE_FILES)->text();
        Control<QRadioButton>(pDialog, nKeyRadio)->click();
        pDialog->accept();
    });
    // Lined up after the question's handler, in the order the two windows appear. The caller gets
    // the shared record at once, but its contents mean something only after the message was shown.
    return ExpectMessage();
}

mode_t ModeOf(const std::string& strPath)
{
    struct stat info
    {
    };
    // The mask drops the file type and keeps the permission bits: a regular file with mode 0100600
    // gives 0600. A file that cannot be examined gives 0, which no test expects.
    return ::stat(strPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

// Drives the real dialog through its controls and checks the results in the settings file, in the
// dialog's labels and at a running server. QtTest calls the private slots in the order declared,
// and a slot ending in _data supplies the rows for the slot of the same name. Each test builds its
// own folder or harness, so none depends on another having run.
class AdvancedSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void EveryFieldRoundTripsThroughTheSettingsFile();
    void CancelDropsTheEditsAndApplyStoresAtOnce();
    void RefusedValuesAreNamedBesideTheirFieldAndNothingIsStored_data();
    void RefusedValuesAreNamedBesideTheirFieldAndNothingIsStored();
    void WhatTheServerWouldDoInsteadIsShownBesideTheField_data();
    void WhatTheServerWouldDoInsteadIsShownBesideTheField();
    void TheCertificateCheckIsShownAsItIsTyped();
    void CreateCertificateFillsBothFieldsWithAPairTheServerTakes_data();
    void CreateCertificateFillsBothFieldsWithAPairTheServerTakes();
    void EveryFieldIsNamedByItsLabel();
    void BrowseFillsItsFileField();
    void ApplyWhileRunningChangesWhatClientsSeeWithoutARestart();
    void CurlDownloadsOverTlsSetUpOnlyThroughTheDialog();
};

// Fills every field, stores with OK, compares the file, then opens a second dialog on the same
// file and puts every default back. The two halves prove both directions: what is typed reaches
// the file, and what the file holds reaches the fields.
void AdvancedSettingsTest::EveryFieldRoundTripsThroughTheSettingsFile()
{
    CTempDir folder;
    CSettingsStore store(folder / "settings.conf");
    // Port is no field of this dialog; it stands for the settings the dialog has to leave alone,
    // and is looked for again after each store.
    store.WriteValue("Port", 2121);
    {
        // Two empty functions: there is no server in use to compare with and none to apply to, so
        // this test is about storing alone.
        CAdvancedSettingsDialog dialog(store, folder.Path(), {}, {});
        // A field added to the dialog needs its value in the table above.
        QStringList keys, covered;
        for (std::string_view strKey : dialog.GetKeys())
            keys << QString::fromLatin1(strKey.data(), static_cast<qsizetype>(strKey.size()));
        for (const SFieldValue& field : EVERY_FIELD)
            covered << QString::fromLatin1(field.m_szKey);
        // Compares order as well as content, so the table must list the fields in the order in
        // which GetKeys gives them.
        QCOMPARE(covered, keys);
        for (const SFieldValue& field : EVERY_FIELD)
            SetField(&dialog, field.m_nId, QString::fromUtf8(field.m_szValue));
        Click(&dialog, Ids::IDC_DIALOG_OK);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    for (const SFieldValue& field : EVERY_FIELD)
        QCOMPARE(Stored(store.GetFilePath(), field.m_szKey), QString::fromUtf8(field.m_szValue));
    // The values read back as the programs read them, and nothing else
    // changed.
    const SSettingsRead read = store.Read(SETTING_WINDOW);
    // The same values once more, now converted to their types: "50099" has become a number and the
    // ticked boxes have become true.
    QVERIFY(!read.HasErrors());
    QCOMPARE(read.m_Values.m_nPort, 2121);
    QCOMPARE(read.m_Values.m_nPassivePortMax, 50099);
    QCOMPARE(read.m_Values.m_strListenAddresses, std::string("127.0.0.1, ::1"));
    QCOMPARE(read.m_Values.m_strProxyProtocolFrom, std::string("10.0.0.5, 10.0.1.*"));
    QVERIFY(read.m_Values.m_bProxyProtocolOnData);
    QVERIFY(read.m_Values.m_bTlsRequireSessionReuse);

    // A new dialog shows what the file holds; the defaults go back as well.
    CAdvancedSettingsDialog again(store, folder.Path(), {}, {});
    for (const SFieldValue& field : EVERY_FIELD)
        QCOMPARE(FieldValue(&again, field.m_nId), QString::fromUtf8(field.m_szValue));
    const CAppSettings defaults;
    for (const SFieldValue& field : EVERY_FIELD)
        SetField(&again, field.m_nId,
                 QString::fromStdString(FormatSettingValue(*FindSetting(field.m_szKey), defaults)));
    QVERIFY(again.StoreAndApply());
    CAppSettings expected;
    expected.m_nPort = 2121;
    // Compares the whole settings: a field left at its table value or any other setting changed
    // along the way would make them differ.
    QVERIFY(store.Load() == expected);
}

// Cancel must leave the file byte for byte as it was and call no apply step, whereas Apply stores
// and applies at once and keeps the dialog open. Two dialogs are used, since Cancel closes the
// first.
void AdvancedSettingsTest::CancelDropsTheEditsAndApplyStoresAtOnce()
{
    CTempDir folder;
    CSettingsStore store(folder / "settings.conf");
    store.WriteValue("FailedLoginDelay", 300);
    int nApplied = 0;
    // Takes the place of the running server: it counts the calls and returns one note, which the
    // dialog has to show after an Apply.
    CAdvancedSettingsDialog dialog(store, folder.Path(), {}, [&nApplied] {
        ++nApplied;
        return std::vector<SConfigurationProblem>{{"ListenAddresses", "a note of the server"}};
    });
    dialog.show();
    const QByteArray before = FileBytes(store.GetFilePath());
    for (const SFieldValue& field : EVERY_FIELD)
        SetField(&dialog, field.m_nId, QString::fromUtf8(field.m_szValue));
    Click(&dialog, Ids::IDC_DIALOG_CANCEL);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(FileBytes(store.GetFilePath()), before);
    QCOMPARE(nApplied, 0);

    CAdvancedSettingsDialog second(store, folder.Path(), {}, [&nApplied] {
        ++nApplied;
        return std::vector<SConfigurationProblem>{{"ListenAddresses", "a note of the server"}};
    });
    second.show();
    // 300 is the value stored at the start; the table's 250, typed into the cancelled dialog,
    // would mean that an edit had leaked.
    QCOMPARE(FieldValue(&second, Ids::IDC_FAILED_LOGIN_DELAY), QStringLiteral("300"));
    SetField(&second, Ids::IDC_FAILED_LOGIN_DELAY, QStringLiteral("40"));
    Click(&second, Ids::IDC_DIALOG_APPLY);
    // Stored and applied, and the dialog stays, saying what the server said.
    QCOMPARE(Stored(store.GetFilePath(), "FailedLoginDelay"), QStringLiteral("40"));
    QCOMPARE(nApplied, 1);
    QVERIFY(second.isVisible());
    // The dialog puts its own first line before the server's notes, each written as the key, a
    // colon and the text.
    QCOMPARE(Control<QLabel>(&second, Ids::IDC_ADVANCED_APPLIED)->text(),
             QStringLiteral("Applied.\nListenAddresses: a note of the server"));
    QVERIFY(ChecksDone(second));
}

// Each row types one text that has to be refused. The tab is the number of the one the field sits
// on, counted from 0, and corrected is a value the same field accepts. 50000 serves all the number
// fields, since the narrowest range here ends at 60000.
void AdvancedSettingsTest::RefusedValuesAreNamedBesideTheirFieldAndNothingIsStored_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("corrected");
    QTest::newRow("port beyond 16 bits") << Ids::IDC_PASSIVE_PORT_MIN << "70000"
                                         << "PassivePortMin=70000 is out of range (PassivePortMin: 0 to 65535)" << 2
                                         << "50000";
    QTest::newRow("negative port") << Ids::IDC_PASSIVE_PORT_MAX << "-1"
                                   << "PassivePortMax=-1 is out of range (PassivePortMax: 0 to 65535)" << 2 << "50000";
    QTest::newRow("port that is no number")
        << Ids::IDC_PASSIVE_PORT_MAX << "50k"
        << "PassivePortMax=50k is not a whole number (PassivePortMax: 0 to 65535)" << 2 << "50000";
    QTest::newRow("empty port") << Ids::IDC_PASSIVE_PORT_MIN << ""
                                << "PassivePortMin has no value (PassivePortMin: 0 to 65535)" << 2 << "50000";
    QTest::newRow("delay with a fraction")
        << Ids::IDC_FAILED_LOGIN_DELAY << "1.5"
        << "FailedLoginDelay=1.5 is not a whole number (FailedLoginDelay: 0 to 60000)" << 3 << "50000";
    QTest::newRow("a login timeout below nothing")
        << Ids::IDC_LOGIN_TIMEOUT << "-30"
        << "LoginTimeout=-30 is out of range (LoginTimeout: 0 or more)" << 3 << "50000";
    // The one row with a lower limit of 1: 0 lies just below it, while the other number ranges
    // begin at 0.
    QTest::newRow("a ban window of nothing")
        << Ids::IDC_AUTO_BAN_WINDOW << "0"
        << "AutoBanWindow=0 is out of range (AutoBanWindow: 1 to 86400)" << 3 << "50000";
    QTest::newRow("a negative cap") << Ids::IDC_TOTAL_UPLOAD_KBPS << "-5"
                                    << "TotalUploadKBps=-5 is out of range (TotalUploadKBps: 0 or more)" << 3
                                    << "50000";
    QTest::newRow("delay beyond a minute")
        << Ids::IDC_FAILED_LOGIN_DELAY << "60001"
        << "FailedLoginDelay=60001 is out of range (FailedLoginDelay: 0 to 60000)" << 3 << "50000";
    QTest::newRow("a balancer named, not numbered")
        << Ids::IDC_PROXY_PROTOCOL_FROM << "10.0.0.5, lb.example.test"
        << "ProxyProtocolFrom is not usable: 'lb.example.test' is not an address pattern (an address, or its start "
           "followed by '*')"
        << 2 << "10.0.0.5, 10.0.1.*";
}

// Types a refused value next to a valid edit and tries OK and Apply, neither of which may touch
// the file or call the apply step. Then it corrects the value and checks that a single OK stores
// the valid edit as well.
void AdvancedSettingsTest::RefusedValuesAreNamedBesideTheirFieldAndNothingIsStored()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(int, tab);
    QFETCH(QString, corrected);
    CTempDir folder;
    CSettingsStore store(folder / "settings.conf");
    store.WriteValue("Port", 2121);
    int nApplied = 0;
    CAdvancedSettingsDialog dialog(store, folder.Path(), {}, [&nApplied] {
        ++nApplied;
        return std::vector<SConfigurationProblem>();
    });
    dialog.show();
    const QByteArray before = FileBytes(store.GetFilePath());
    // A valid edit elsewhere is not stored either: all or nothing.
    SetField(&dialog, Ids::IDC_EXTENSIONS, QStringLiteral("1"));
    SetField(&dialog, id, text);
    // Said as it is typed ...
    QCOMPARE(ReasonOf(&dialog, id), reason);
    // ... and again when OK is pressed, which shows the field.
    Click(&dialog, Ids::IDC_DIALOG_OK);
    QVERIFY(dialog.isVisible());
    // A QDialog starts with the result Rejected, so it takes this and the visible dialog together
    // to show that OK did not accept.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.GetTabs()->currentIndex(), tab);
    QCOMPARE(ReasonOf(&dialog, id), reason);
    Click(&dialog, Ids::IDC_DIALOG_APPLY);
    QCOMPARE(FileBytes(store.GetFilePath()), before);
    QCOMPARE(nApplied, 0);

    // Put right, the reason goes and the values are stored.
    SetField(&dialog, id, corrected);
    // Read at once, without waiting for the background checks: with only one port of the range
    // set, these have a note of their own to put beside PassivePortMax.
    QCOMPARE(ReasonOf(&dialog, id), QString());
    Click(&dialog, Ids::IDC_DIALOG_OK);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Stored(store.GetFilePath(), "Extensions"), QStringLiteral("1"));
    // OK applies too, and once: the two refused attempts have not been counted.
    QCOMPARE(nApplied, 1);
    QVERIFY(ChecksDone(dialog));
}

// These values are stored although the server cannot use them as given, and the note tells what it
// does instead. The numbers in edits are control numbers written out, so they have to follow the
// Ids constants: 1121 and 1122, for one, are the two ends of the passive range.
void AdvancedSettingsTest::WhatTheServerWouldDoInsteadIsShownBesideTheField_data()
{
    QTest::addColumn<QStringList>("edits"); // id=value
    QTest::addColumn<int>("besideId");
    QTest::addColumn<QString>("note");
    QTest::newRow("inverted passive range")
        << QStringList{"1121=50100", "1122=50000"} << Ids::IDC_PASSIVE_PORT_MAX
        << "PassivePortMin, PassivePortMax: 50100-50000 is inverted (the lower port comes first): the system "
           "chooses passive ports";
    // The end not typed counts as 0, hence 50100-0 in the note, which appears beside the upper
    // port although the lower was edited.
    QTest::newRow("one end of the range")
        << QStringList{"1121=50100"} << Ids::IDC_PASSIVE_PORT_MAX
        << "PassivePortMin, PassivePortMax: 50100-0 sets only one end of the range: set both, or neither; the "
           "system chooses passive ports";
    QTest::newRow("passive address that is none")
        << QStringList{"1123=203.0.113.300"} << Ids::IDC_PASSIVE_ADDRESS
        << "PassiveAddress: '203.0.113.300' is not an IPv4 address: PASV announces the local address";
    QTest::newRow("listen address that is none")
        << QStringList{"1120=127.0.0.1, nowhere"} << Ids::IDC_LISTEN_ADDRESSES
        << "ListenAddresses: 'nowhere' is not an IPv4 or IPv6 address: it is left out";
    QTest::newRow("TLS required without TLS") << QStringList{"1105=1"} << Ids::IDC_REQUIRE_TLS
                                              << "RequireTls: RequireTls=1 while TLS is off: every login is refused";
    QTest::newRow("headers on data without balancers")
        << QStringList{"1125=1"} << Ids::IDC_PROXY_PROTOCOL_ON_DATA
        << "ProxyProtocolOnData: ProxyProtocolOnData=1 while ProxyProtocolFrom is empty: no connection has a PROXY "
           "header";
}

// Opens the dialog on an empty store, makes the row's edits, waits for the checks and compares the
// note beside one field. The first look, before any edit, makes sure that the note comes from the
// edits.
void AdvancedSettingsTest::WhatTheServerWouldDoInsteadIsShownBesideTheField()
{
    QFETCH(QStringList, edits);
    QFETCH(int, besideId);
    QFETCH(QString, note);
    CTempDir folder;
    CSettingsStore store(folder / "settings.conf");
    CAdvancedSettingsDialog dialog(store, folder.Path(), {}, {});
    dialog.show();
    QVERIFY(ChecksDone(dialog));
    QCOMPARE(ReasonOf(&dialog, besideId), QString());
    for (const QString& strEdit : edits)
        SetField(&dialog, strEdit.section(QLatin1Char('='), 0, 0).toInt(), strEdit.section(QLatin1Char('='), 1));
    QVERIFY(ChecksDone(dialog));
    QCOMPARE(ReasonOf(&dialog, besideId), note);
    // It is what the server does with the value: the value is stored.
    Click(&dialog, Ids::IDC_DIALOG_OK);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QString strFirst = edits.first();
    // Turns the control number back into its settings key. A row's first edit must be a field
    // listed in EVERY_FIELD, as the entry found is used directly. Only this first edit is looked
    // up in the file.
    const SFieldValue* pField = std::find_if(std::begin(EVERY_FIELD), std::end(EVERY_FIELD), [&](const SFieldValue& f) {
        return f.m_nId == strFirst.section(QLatin1Char('='), 0, 0).toInt();
    });
    QCOMPARE(Stored(store.GetFilePath(), pField->m_szKey), strFirst.section(QLatin1Char('='), 1));
}

// Types pairs of paths one after another into a single dialog and compares the status label line
// by line. Using one dialog also shows that each status replaces the one before it.
void AdvancedSettingsTest::TheCertificateCheckIsShownAsItIsTyped()
{
    CTempDir folder;
    const SPair good = MakePair(folder, "good");
    // Made with the same names as the first pair but a key of its own, so only comparing the keys
    // can tell that they do not belong together.
    const SPair other = MakePair(folder, "other");
    const SPair expired = MakePair(folder, "expired", -1);
    const std::string strMissing = folder / "missing-key.pem";
    const struct
    {
        const char* szName;
        std::string strCertificate;
        std::string strKey;
        QStringList lines; // the status, line by line; "..." ends a line's start
    } cases[] = {
        {"neither", "", "", {"TLS (AUTH TLS): off: TlsCertificate and TlsKey are not set"}},
        {"no key", good.m_strCertificate, "", {"TLS (AUTH TLS): off: TlsKey is not set (TlsCertificate is)"}},
        {"key file missing",
         good.m_strCertificate,
         strMissing,
         {QString::fromStdString("TLS (AUTH TLS): off: the key file " + strMissing +
                                 " cannot be read: No such file or directory")}},
        {"key of another certificate",
         good.m_strCertificate,
         other.m_strKey,
         {QString::fromStdString("TLS (AUTH TLS): off: the key in " + other.m_strKey +
                                 " does not match the certificate in " + good.m_strCertificate)}},
        {"a pair",
         good.m_strCertificate,
         good.m_strKey,
         {"TLS (AUTH TLS): on, TLS 1.2 and 1.3; certificate CN=ftp.example.test (self-signed), valid until ...",
          "The key matches the certificate."}},
        {"an expired pair",
         expired.m_strCertificate,
         expired.m_strKey,
         {"TLS (AUTH TLS): on, TLS 1.2 and 1.3; certificate CN=ftp.example.test (self-signed), valid until ...",
          "The key matches the certificate.",
          QString::fromStdString("TlsCertificate: the certificate in " + expired.m_strCertificate +
                                 " expired on ...")}},
    };
    CSettingsStore store(folder / "settings.conf");
    CAdvancedSettingsDialog dialog(store, folder.Path(), {}, {});
    dialog.show();
    for (const auto& test : cases) {
        SetField(&dialog, Ids::IDC_TLS_CERTIFICATE, QString::fromStdString(test.strCertificate));
        // Between these two edits the dialog holds a mixed pair; waiting only after the second
        // keeps that passing state out of the comparison.
        SetField(&dialog, Ids::IDC_TLS_KEY, QString::fromStdString(test.strKey));
        QVERIFY2(ChecksDone(dialog), test.szName);
        const QStringList shown = StatusOf(dialog).split(QLatin1Char('\n'));
        QVERIFY2(shown.size() == test.lines.size(), qPrintable(StatusOf(dialog)));
        for (qsizetype n = 0; n < shown.size(); ++n) {
            const QString& strExpected = test.lines[n];
            // An expected line ending in three dots leaves out a date: chopped(3) removes the
            // dots, and the shown line has to start with the rest.
            const bool bMatches = strExpected.endsWith(QStringLiteral("..."))
                                      ? shown[n].startsWith(strExpected.chopped(3))
                                      : shown[n] == strExpected;
            QVERIFY2(bMatches, qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(test.szName), shown[n])));
        }
    }
}

void AdvancedSettingsTest::CreateCertificateFillsBothFieldsWithAPairTheServerTakes_data()
{
    QTest::addColumn<int>("radio");
    QTest::addColumn<QString>("publicKey");
    QTest::newRow("EC P-256") << Ids::IDC_KEY_EC << "Public-Key: (256 bit)";
    QTest::newRow("RSA 3072") << Ids::IDC_KEY_RSA << "Public-Key: (3072 bit)";
}

// Makes a certificate twice in the same folder: the first round finds no files, the second has to
// say that it replaces the ones there. Afterwards the pair goes through the server's own
// configuration check and, where openssl is installed, through that program as well.
void AdvancedSettingsTest::CreateCertificateFillsBothFieldsWithAPairTheServerTakes()
{
    QFETCH(int, radio);
    QFETCH(QString, publicKey);
    CTempDir folder;
    CSettingsStore store(folder / "settings.conf");
    CAdvancedSettingsDialog dialog(store, folder.Path(), {}, {});
    dialog.show();
    const std::string strCertificate = folder / "server-certificate.pem";
    const std::string strKey = folder / "server-key.pem";
    for (int nRound = 0; nRound < 2; ++nRound) {
        // Created before the click, since a spy records only the signals sent after it was set up.
        // A new one each round keeps the count at one.
        QSignalSpy made(&dialog, &CAdvancedSettingsDialog::CertificateMade);
        QString strQuestion;
        const std::shared_ptr<SMessageSeen> pMessage = AnswerCertificateMaker(radio, &strQuestion);
        Click(&dialog, Ids::IDC_CREATE_CERTIFICATE);
        // The key is made on a worker thread: the button waits for it.
        QVERIFY(!Control<QPushButton>(&dialog, Ids::IDC_CREATE_CERTIFICATE)->isEnabled());
        // wait reports only a signal that arrives while it waits. The signal may have come before
        // that, and then the count of one settles it.
        QVERIFY(made.wait(60000) || made.count() == 1);
        QCOMPARE(made.first().first().toBool(), true);
        QVERIFY(strQuestion.contains(QString::fromStdString(strCertificate)));
        QVERIFY(strQuestion.contains(QString::fromStdString(strKey)));
        QCOMPARE(strQuestion.contains(QStringLiteral("The files there now are replaced.")), nRound == 1);
        QVERIFY(pMessage->m_bShown);
        QCOMPARE(pMessage->m_strCaption, QStringLiteral("Certificate created"));
        QVERIFY2(pMessage->m_strText.contains(QStringLiteral("asks once whether to trust it")),
                 qPrintable(pMessage->m_strText));
        QVERIFY(pMessage->m_strText.contains(QString::fromStdString(strKey)));
        QCOMPARE(FieldValue(&dialog, Ids::IDC_TLS_CERTIFICATE), QString::fromStdString(strCertificate));
        QCOMPARE(FieldValue(&dialog, Ids::IDC_TLS_KEY), QString::fromStdString(strKey));
        QCOMPARE(ModeOf(strKey), mode_t(0600));
        QVERIFY(ChecksDone(dialog));
        QVERIFY2(StatusOf(dialog).startsWith(QStringLiteral("TLS (AUTH TLS): on, TLS 1.2 and 1.3; certificate CN=")),
                 qPrintable(StatusOf(dialog)));
        QVERIFY(StatusOf(dialog).endsWith(QStringLiteral("\nThe key matches the certificate.")));
    }
    QVERIFY(Control<QPushButton>(&dialog, Ids::IDC_CREATE_CERTIFICATE)->isEnabled());
    Click(&dialog, Ids::IDC_DIALOG_OK);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The server's own check of what was stored: TLS on, no problem.
    const SConfiguration configuration = CheckConfiguration(store.Load());
    QVERIFY(configuration.IsTlsOn());
    QVERIFY(configuration.m_Problems.empty());
    if (ProgramAvailable("openssl")) {
        const SProcessResult text =
            RunProcess({"openssl", "x509", "-noout", "-text", "-in", strCertificate}, std::chrono::seconds(30));
        QVERIFY2(QString::fromStdString(text.strOut).contains(publicKey), text.strOut.c_str());
    }
}

// What assistive tools call each field is its label without the marker.
void AdvancedSettingsTest::EveryFieldIsNamedByItsLabel()
{
    CTempDir folder;
    CSettingsStore store(folder / "settings.conf");
    CAdvancedSettingsDialog dialog(store, folder.Path(), {}, {});
    const struct
    {
        int m_nId;
        const char* szName;
    } names[] = {
        {Ids::IDC_TLS_CERTIFICATE, "Certificate file:"},
        {Ids::IDC_TLS_KEY, "Key file:"},
        {Ids::IDC_REQUIRE_TLS, "Require TLS for logins and transfers"},
        {Ids::IDC_TLS_SESSION_REUSE, "Require TLS session reuse on data connections"},
        {Ids::IDC_EXTENSIONS, "Extended commands (FEAT, EPSV, MLSD, UTF-8, ...)"},
        {Ids::IDC_LISTEN_ADDRESSES, "Listen addresses:"},
        {Ids::IDC_PASSIVE_PORT_MIN, "Passive ports from:"},
        {Ids::IDC_PASSIVE_PORT_MAX, "Passive ports to:"},
        {Ids::IDC_PASSIVE_ADDRESS, "Passive address (announced behind NAT):"},
        {Ids::IDC_PROXY_PROTOCOL_FROM, "Trusted balancers (PROXY protocol):"},
        {Ids::IDC_PROXY_PROTOCOL_ON_DATA, "Balancers send PROXY headers on data connections"},
        {Ids::IDC_FAILED_LOGIN_DELAY, "Failed-login delay (ms):"},
        {Ids::IDC_LOGIN_TIMEOUT, "Login timeout (s):"},
        {Ids::IDC_AUTO_BAN_FAILURES, "Auto-ban after failed logins:"},
        {Ids::IDC_AUTO_BAN_WINDOW, "Auto-ban window (s):"},
        {Ids::IDC_AUTO_BAN_DURATION, "Auto-ban duration (s):"},
        {Ids::IDC_MAX_USERS_PER_ADDRESS, "Connections per address:"},
        {Ids::IDC_MAX_DOWNLOAD_KBPS, "Download cap per connection (KB/s):"},
        {Ids::IDC_MAX_UPLOAD_KBPS, "Upload cap per connection (KB/s):"},
        {Ids::IDC_TOTAL_DOWNLOAD_KBPS, "Total download cap (KB/s):"},
        {Ids::IDC_TOTAL_UPLOAD_KBPS, "Total upload cap (KB/s):"},
        {Ids::IDC_TLS_CERTIFICATE_BROWSE, "Browse for the certificate file"},
        {Ids::IDC_TLS_KEY_BROWSE, "Browse for the key file"},
        {Ids::IDC_CREATE_CERTIFICATE, "Create certificate..."},
        {Ids::IDC_DIALOG_APPLY, "Apply"},
    };
    // The four beyond the fields are the two browse buttons, the certificate button and Apply: 21
    // fields and 4 buttons make 25 rows. A field added to the table without a name here fails at
    // this line.
    QCOMPARE(std::size(names), std::size(EVERY_FIELD) + 4);
    for (const auto& name : names) {
        QWidget* pControl = Control<QWidget>(&dialog, name.m_nId);
        QVERIFY2(pControl != nullptr, name.szName);
        QCOMPARE(QAccessible::queryAccessibleInterface(pControl)->text(QAccessible::Name),
                 QString::fromUtf8(name.szName));
        // A label's text is its field's name, marker aside.
        if (auto* pEdit = qobject_cast<QLineEdit*>(pControl)) {
            // Each line edit needs a label tied to it as its buddy, which is also what lets the
            // label's shortcut key reach the field.
            const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
            const auto it = std::find_if(labels.begin(), labels.end(), [&](QLabel* p) { return p->buddy() == pEdit; });
            QVERIFY(it != labels.end());
            QCOMPARE(WithoutMnemonics((*it)->text()), QString::fromUtf8(name.szName));
        }
    }
    // Every control the keyboard reaches can be found by a test robot too,
    // in this dialog and in the certificate maker's question.
    CCertificateDialog question(QStringLiteral("/c.pem"), QStringLiteral("/k.pem"), false);
    for (QWidget* pWindow : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&question)}) {
        QStringList withoutObjectName;
        // Collects the class names of all offenders and compares once, so that a failure lists
        // them together instead of stopping at the first.
        for (QWidget* pWidget : pWindow->findChildren<QWidget*>())
            if ((pWidget->focusPolicy() & Qt::TabFocus) && pWidget->objectName().isEmpty())
                withoutObjectName << QString::fromLatin1(pWidget->metaObject()->className());
        QCOMPARE(withoutObjectName.join(QStringLiteral(", ")), QString());
    }
}

// Picks a file through each browse button and then cancels once. The pair lies in a subfolder, so
// that the starting folder of an empty field, the data folder, differs from that of a filled one.
void AdvancedSettingsTest::BrowseFillsItsFileField()
{
    CTempDir folder;
    folder.MakeDir("tls");
    const SPair pair = MakePair(folder, "tls/picked");
    CSettingsStore store(folder / "settings.conf");
    CAdvancedSettingsDialog dialog(store, folder.Path(), {}, {});
    dialog.show();
    const struct
    {
        int m_nBrowse;
        int m_nField;
        std::string strFile;
    } cases[] = {
        {Ids::IDC_TLS_CERTIFICATE_BROWSE, Ids::IDC_TLS_CERTIFICATE, pair.m_strCertificate},
        {Ids::IDC_TLS_KEY_BROWSE, Ids::IDC_TLS_KEY, pair.m_strKey},
    };
    // The file dialog opens over the dialog and leaves it running.
    auto openFiles = [&](int nBrowse) {
        // Gives the file dialog only if it is open and blocks just its parent window; otherwise
        // null, so the callers test for that first.
        Click(&dialog, nBrowse);
        auto* pFiles = dialog.findChild<QFileDialog*>();
        return pFiles && pFiles->isVisible() && pFiles->windowModality() == Qt::WindowModal ? pFiles : nullptr;
    };
    for (const auto& test : cases) {
        QFileDialog* pFiles = openFiles(test.m_nBrowse);
        QVERIFY(pFiles != nullptr);
        // An empty field starts in the data folder.
        QCOMPARE(pFiles->directory().absolutePath() + QLatin1Char('/'), QString::fromStdString(folder.Path()));
        QCOMPARE(pFiles->fileMode(), QFileDialog::ExistingFile);
        pFiles->selectFile(QString::fromStdString(test.strFile));
        static_cast<QDialog*>(pFiles)->accept(); // QFileDialog::accept is protected
        QCOMPARE(FieldValue(&dialog, test.m_nField), QString::fromStdString(test.strFile));
        // The closed file dialog is deleted a little later. Without this wait the next findChild
        // could return the old one.
        QVERIFY(WaitUntil([&] { return dialog.findChild<QFileDialog*>() == nullptr; }));
    }
    QVERIFY(ChecksDone(dialog));
    QVERIFY(StatusOf(dialog).endsWith(QStringLiteral("The key matches the certificate.")));
    // Cancelled, the field keeps its text; a filled field starts beside its file.
    QFileDialog* pFiles = openFiles(Ids::IDC_TLS_KEY_BROWSE);
    QVERIFY(pFiles != nullptr);
    QCOMPARE(pFiles->directory().absolutePath() + QLatin1Char('/'), QString::fromStdString(folder / "tls/"));
    pFiles->reject();
    QCOMPARE(FieldValue(&dialog, Ids::IDC_TLS_KEY), QString::fromStdString(pair.m_strKey));
}

// Each Apply does what a reload does: connections made afterwards get the
// new settings; the ones open keep theirs; the listeners stay.
void AdvancedSettingsTest::ApplyWhileRunningChangesWhatClientsSeeWithoutARestart()
{
    // Runs one server through a row of Applies while the client named before stays connected, as
    // the one whose settings must not change until the login timeout at the end. The steps depend
    // on each other: later ones count on exactly the connections that earlier ones left open.
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    window.OnStart();
    QVERIFY(harness.Engine().IsRunning());
    const uint16_t nPort = harness.Engine().GetListeningPort();
    CLineClient before;
    QVERIFY(before.Connect(nPort));
    QCOMPARE(before.ReadReply().value_or(""), Expected::WELCOME);
    // Extensions are off at first, so FEAT is unknown; this reply is compared again after later
    // Applies.
    QCOMPARE(before.Command("FEAT").value_or(""), Expected::NOT_UNDERSTOOD);

    const SPair pair = MakePair(harness.Folder(), "window");
    bool bRan = false;
    // The handler runs while trigger below is still waiting for the modal dialog. A failed check
    // inside returns from the handler alone, and bRan shows that it ran at all.
    OnNextModal<CAdvancedSettingsDialog>([&](CAdvancedSettingsDialog* pDialog) {
        bRan = true;
        // Closes the dialog on each way out, a failed check included; left open, it would keep
        // trigger from returning.
        const auto close = qScopeGuard([pDialog] { pDialog->reject(); });
        QVERIFY(pDialog->parentWidget() == &window);

        // Extensions on: a new client has FEAT, without TLS in it.
        SetField(pDialog, Ids::IDC_EXTENSIONS, QStringLiteral("1"));
        Click(pDialog, Ids::IDC_DIALOG_APPLY);
        CLineClient extended;
        QVERIFY(extended.Connect(nPort));
        QCOMPARE(extended.ReadReply().value_or(""), Expected::WELCOME);
        const std::string strFeatures = extended.Command("FEAT").value_or("");
        QVERIFY2(strFeatures.starts_with("211-") && strFeatures.find("EPSV") != std::string::npos, strFeatures.c_str());
        QVERIFY2(strFeatures.find("AUTH TLS") == std::string::npos, strFeatures.c_str());
        QCOMPARE(extended.Command("AUTH TLS").value_or(""), Expected::NOT_UNDERSTOOD);
        // The connection that was open keeps what it started with.
        QCOMPARE(before.Command("FEAT").value_or(""), Expected::NOT_UNDERSTOOD);

        // A certificate: AUTH TLS for the next client.
        SetField(pDialog, Ids::IDC_TLS_CERTIFICATE, QString::fromStdString(pair.m_strCertificate));
        SetField(pDialog, Ids::IDC_TLS_KEY, QString::fromStdString(pair.m_strKey));
        Click(pDialog, Ids::IDC_DIALOG_APPLY);
        CLineClient secure;
        QVERIFY(secure.Connect(nPort));
        QCOMPARE(secure.ReadReply().value_or(""), Expected::WELCOME);
        const std::string strTlsFeatures = secure.Command("FEAT").value_or("");
        // Accepts either line ending, and the leading space asks for a feature line of its own
        // instead of the words somewhere in the text.
        QVERIFY2(strTlsFeatures.find(" AUTH TLS\r\n") != std::string::npos ||
                     strTlsFeatures.find(" AUTH TLS\n") != std::string::npos,
                 strTlsFeatures.c_str());
        QCOMPARE(secure.Command("AUTH TLS").value_or(""), Expected::AUTH_TLS_OK);
        secure.Close();
        extended.Close();
        // Waits for the server to notice the two closed clients, which leaves only before.
        QVERIFY(WaitUntil([&] { return harness.Engine().GetCounter(COUNTER_CURRENT_CONNECTIONS) == 1; }));

        // A balancer: before, its PROXY header ends the connection; once
        // applied, the next connection from it is the client's its header
        // names. The one open is not asked for a header.
        const std::string strHeader = "PROXY TCP4 203.0.113.7 127.0.0.1 40000 21\r\n";
        CLineClient unlisted;
        QVERIFY(unlisted.Connect(nPort));
        QVERIFY(unlisted.SendRaw(strHeader));
        QVERIFY(unlisted.WaitClosed());
        SetField(pDialog, Ids::IDC_PROXY_PROTOCOL_FROM, QStringLiteral("127.0.0.1"));
        SetField(pDialog, Ids::IDC_PROXY_PROTOCOL_ON_DATA, QStringLiteral("1"));
        Click(pDialog, Ids::IDC_DIALOG_APPLY);
        QCOMPARE(Control<QLabel>(pDialog, Ids::IDC_ADVANCED_APPLIED)->text(), QStringLiteral("Applied."));
        // Asked of the engine directly, as no data connection is opened here that could show it.
        QVERIFY(harness.Engine().GetExtensionConfig()->m_bProxyProtocolOnData);
        CLineClient relayed;
        QVERIFY(relayed.Connect(nPort));
        QVERIFY(relayed.SendRaw(strHeader));
        QCOMPARE(relayed.ReadReply().value_or(""), Expected::WELCOME);
        QVERIFY(WaitUntil([&] {
            return TraceShows(window, QStringLiteral("Client connected from 203.0.113.7 through 127.0.0.1."), true);
        }));
        QCOMPARE(before.Command("FEAT").value_or(""), Expected::NOT_UNDERSTOOD);
        // Back to none, for the clients below (they send no header).
        SetField(pDialog, Ids::IDC_PROXY_PROTOCOL_FROM, QString());
        SetField(pDialog, Ids::IDC_PROXY_PROTOCOL_ON_DATA, QStringLiteral("0"));
        Click(pDialog, Ids::IDC_DIALOG_APPLY);
        relayed.Close();
        // Back to one connection, which the range note below speaks of and the limit per address
        // counts.
        QVERIFY(WaitUntil([&] { return harness.Engine().GetCounter(COUNTER_CURRENT_CONNECTIONS) == 1; }));

        // A listen address: said beside the field before, and by Apply, that
        // it waits for a restart.
        const QString strListenNote = QStringLiteral(
            "ListenAddresses: the server listens on all IPv4 addresses until it is stopped and started again (then "
            "on 127.0.0.1)");
        SetField(pDialog, Ids::IDC_LISTEN_ADDRESSES, QStringLiteral("127.0.0.1"));
        QVERIFY(ChecksDone(*pDialog));
        QCOMPARE(ReasonOf(pDialog, Ids::IDC_LISTEN_ADDRESSES), strListenNote);
        // The passive range, with one connection open that keeps its own.
        const QString strRangeNote = QStringLiteral(
            "PassivePortMin, PassivePortMax: the connection open keeps passive ports chosen by the system until it "
            "ends (stop and start the server to end them now); new connections get ports 50000-50009 (10 ports)");
        // 50000 to 50009 includes both ends, hence 10 ports in the note.
        SetField(pDialog, Ids::IDC_PASSIVE_PORT_MIN, QStringLiteral("50000"));
        SetField(pDialog, Ids::IDC_PASSIVE_PORT_MAX, QStringLiteral("50009"));
        QVERIFY(ChecksDone(*pDialog));
        QCOMPARE(ReasonOf(pDialog, Ids::IDC_PASSIVE_PORT_MAX), strRangeNote);
        Click(pDialog, Ids::IDC_DIALOG_APPLY);
        QCOMPARE(Control<QLabel>(pDialog, Ids::IDC_ADVANCED_APPLIED)->text(),
                 QStringLiteral("Applied.\n") + strListenNote + QLatin1Char('\n') + strRangeNote);
        QVERIFY(WaitUntil([&] { return TraceShows(window, strListenNote) && TraceShows(window, strRangeNote); }));
        // Still listening where it was, and still on all addresses.
        QCOMPARE(harness.Engine().GetListeningPort(), nPort);
        CLineClient stillThere;
        QVERIFY(stillThere.Connect(nPort));
        QCOMPARE(stillThere.ReadReply().value_or(""), Expected::WELCOME);
        QVERIFY(ChecksDone(*pDialog));
        // After the Apply the listen note stays: the listeners have not changed.
        QCOMPARE(ReasonOf(pDialog, Ids::IDC_LISTEN_ADDRESSES), strListenNote);

        // Two connections from this address are open: with a limit of two,
        // a third is turned away at once.
        SetField(pDialog, Ids::IDC_MAX_USERS_PER_ADDRESS, QStringLiteral("2"));
        Click(pDialog, Ids::IDC_DIALOG_APPLY);
        // before and stillThere make two, so this third client gets the refusal in place of the
        // welcome.
        CLineClient third;
        QVERIFY(third.Connect(nPort));
        QCOMPARE(third.ReadReply().value_or(""), Expected::TOO_MANY_FROM_ADDRESS);

        // A login timeout counts at once, for the connections open too: the
        // first client never logged in.
        SetField(pDialog, Ids::IDC_LOGIN_TIMEOUT, QStringLiteral("1"));
        // Comes last, because the timeout ends connections that have not logged in, and the steps
        // above need theirs open.
        Click(pDialog, Ids::IDC_DIALOG_APPLY);
        QCOMPARE(before.ReadReply().value_or(""), Expected::TIMED_OUT);
        QVERIFY(before.WaitClosed());
    });
    window.GetAction(Ids::ID_ADVANCED_SETTINGS)->trigger();
    QVERIFY(bRan);
    QVERIFY(harness.Engine().IsRunning());
    QCOMPARE(harness.Engine().GetListeningPort(), nPort);
    QVERIFY(WaitUntil([&] { return TraceShows(window, QStringLiteral("FTP Server configuration updated.")); }));

    // Started again, it listens where the dialog said, and the note goes.
    QVERIFY(StopServerAndWait(window));
    window.OnStart();
    QVERIFY(harness.Engine().IsRunning());
    QCOMPARE(window.GetServerInUse().m_ListenAddresses, std::vector<std::string>{"127.0.0.1"});
}

// Sets TLS up with the dialog alone, making a certificate and requiring TLS, and then lets curl
// download as a client independent of this program. A second download without TLS has to fail,
// which shows that the requirement holds.
void AdvancedSettingsTest::CurlDownloadsOverTlsSetUpOnlyThroughTheDialog()
{
    if (!ProgramAvailable("curl"))
        QSKIP("curl is not installed (scripts/setup.sh installs it)");
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    harness.Folder().WriteFile("home/report.txt", "sent over TLS only\n");
    QVERIFY(harness.AddAccount("alice", harness.Folder() / "home"));
    window.OnStart();
    const std::string strUrl = "ftp://127.0.0.1:" + std::to_string(harness.Engine().GetListeningPort()) + "/report.txt";

    bool bRan = false;
    OnNextModal<CAdvancedSettingsDialog>([&](CAdvancedSettingsDialog* pDialog) {
        bRan = true;
        // Here OK normally closes the dialog; the guard is for a failed check before that, which
        // would leave trigger waiting.
        const auto close = qScopeGuard([pDialog] {
            if (pDialog->isVisible())
                pDialog->reject();
        });
        QSignalSpy made(pDialog, &CAdvancedSettingsDialog::CertificateMade);
        const std::shared_ptr<SMessageSeen> pMessage = AnswerCertificateMaker(Ids::IDC_KEY_EC);
        Click(pDialog, Ids::IDC_CREATE_CERTIFICATE);
        QVERIFY(made.wait(60000) || made.count() == 1);
        QVERIFY(pMessage->m_bShown);
        SetField(pDialog, Ids::IDC_REQUIRE_TLS, QStringLiteral("1"));
        QVERIFY(ChecksDone(*pDialog));
        Click(pDialog, Ids::IDC_DIALOG_OK);
        QCOMPARE(pDialog->result(), int(QDialog::Accepted));
    });
    window.GetAction(Ids::ID_ADVANCED_SETTINGS)->trigger();
    QVERIFY(bRan);

    const std::string strCertificate = harness.Folder() / "server-certificate.pem";
    // With --ssl-reqd curl gives up rather than send the login in the clear. --cacert makes the
    // self-signed certificate its own trust root, and since curl also compares the name, the
    // certificate has to cover 127.0.0.1. curl's own limit of 30 seconds ends before the 60 given
    // to the process.
    const SProcessResult download = RunProcess({"curl", "--silent", "--show-error", "--max-time", "30", "--ssl-reqd",
                                                "--cacert", strCertificate, "--user", "alice:any", strUrl},
                                               std::chrono::seconds(60));
    QVERIFY2(download.nExitCode == 0, download.strErr.c_str());
    QCOMPARE(download.strOut, std::string("sent over TLS only\n"));
    // In the clear the login is refused (curl: 67, access denied).
    const SProcessResult plain =
        RunProcess({"curl", "--silent", "--max-time", "30", "--user", "alice:any", strUrl}, std::chrono::seconds(60));
    // Without --ssl-reqd or an ftps address curl does not try TLS, so RequireTls refuses it at the
    // login.
    QCOMPARE(plain.nExitCode, 67);
}

// Generates main with a QApplication, which the widgets need. The moc include has to stay, since a
// Q_OBJECT class declared in a source file needs its generated code there.
QTEST_MAIN(AdvancedSettingsTest)
#include "AdvancedSettingsTest.moc"
