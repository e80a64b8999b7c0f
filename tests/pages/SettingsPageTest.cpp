// The configuration page in the running window: Apply's enabling, what
// Apply gives the engine, the trace file and the settings file, the store
// at the end, the start-up entry, View Log, Clear Log and a number field
// that cannot be read.
#include "admin/ControlId.h"
#include "log/LogFile.h"
#include "platform/StartupShortcut.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/DataSocket.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "views/ColorListBox.h"
#include "views/SettingsPage.h"
#include "views/TracePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <map>

namespace {
// Reads the file itself and not the page or the engine, so a test sees what was really stored. A
// key that is absent gives an empty string, which StoreOnCloseWritesEditsNeverApplied uses to show
// that nothing has been written yet.
QString SettingOf(const std::string& strFile, const char* szName)
{
    QSettings settings(QString::fromStdString(strFile), QSettings::IniFormat);
    return settings.value(QStringLiteral("Settings/") + szName).toString();
}

// The ten values as the settings file holds them, in their storing order.
QStringList StoredValues(const std::string& strFile)
{
    // The storing order is not the order of SPageValues, where the goodbye text and the tray box
    // come before the timeout. Expected lists have to follow this one. An absent key still adds an
    // empty string, so the positions hold.
    QStringList values;
    for (const char* szName : {"Port", "MaxUsers", "Timeout", "WelcomeMsg", "GoodbyeMsg", "LaunchOnStartup",
                               "StartInTray", "AutoActivate", "LogLevel", "AppName"})
        values << SettingOf(strFile, szName);
    return values;
}

// Receives the URLs the desktop would open.
class CUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> m_Urls;
public slots:
    // setUrlHandler finds this method by its name as a string, so it has to stay a slot called
    // Open; renaming it would still compile.
    void Open(const QUrl& url) { m_Urls << url; }
};

// Ten values unlike the defaults, in the order of the exchange.
struct SPageValues
{
    // The launch-at-start-up box has no member here, since it acts at the click and not at Apply.
    // Tests that enter these values therefore expect LaunchOnStartup to stay "0".
    QString m_strPort = "2121";
    QString m_strMaxUsers = "3";
    QString m_strGoodbye = "See you";
    bool m_bStartInTray = true;
    QString m_strTimeout = "12";
    QString m_strWelcome = "Hello there";
    bool m_bAutoActivate = true;
    // An index into the log level list: None, Error, Warning, Trace, so 3 is Trace.
    int m_nLogLevel = 3;
    QString m_strAppName = "Harbour FTP";
};
} // namespace

class SettingsPageTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ControlsCarryTheirTextsAndNumbers();
    void LayoutFollowsThePage();
    void ApplyIsOnAtFirstShowAndAfterEveryEdit_data();
    void ApplyIsOnAtFirstShowAndAfterEveryEdit();
    void LogLevelAloneAppliesAtOnce();
    void ApplyGivesTheEngineItsValuesButKeepsThePort();
    void StoreOnCloseWritesEditsNeverApplied();
    void NumberFieldsTakeDigitsOnly();
    void UnreadableNumberStopsTheReadingThere_data();
    void UnreadableNumberStopsTheReadingThere();
    void StartupBoxMakesAndRemovesTheEntryAtTheClick();
    void ViewLogOpensTheTraceFile();
    void ClearLogStartsTheFileAfresh();
    void ClearLogWithoutATraceFile();

private:
    CMainDialog& Window() { return m_pHarness->Window(); }
    CSettingsPage* Page() { return Window().GetSettingsPage(); }
    // Finds a control by the object name made from its number. A wrong number or a wrong control
    // type gives null, and the callers use the result unchecked.
    template <typename TControl> TControl* Field(int nId) { return Page()->findChild<TControl*>(ControlName(nId)); }
    QLineEdit* Edit(int nId) { return Field<QLineEdit>(nId); }
    QPushButton* ApplyButton() { return Field<QPushButton>(Ids::IDC_APPLY); }
    void ShowPage();
    void Enter(const SPageValues& values);

    std::unique_ptr<CWindowHarness> m_pHarness;
};

void SettingsPageTest::init()
{
    // The harness is made but not started, so a test can still write settings or files that the
    // application should find when ShowPage starts it.
    m_pHarness = std::make_unique<CWindowHarness>();
}

// Qt Test calls this after a failed test too, so a check that returns early does not leave a
// running window or engine to the next test.
void SettingsPageTest::cleanup()
{
    // Ends the window (if it still runs), the engine and the application.
    m_pHarness.reset();
}

void SettingsPageTest::ShowPage()
{
    m_pHarness->Start();
    Window().ShowView(VIEW_CONFIGURATION);
    Window().show();
    // The tests type keys and ask for the focus widget, which needs an active window. A failure
    // here returns from ShowPage alone: the test counts as failed, but its body goes on.
    QVERIFY(QTest::qWaitForWindowActive(&Window()));
}

void SettingsPageTest::Enter(const SPageValues& values)
{
    // setText goes past any validator, unlike typed keys, so a test can put in what the keyboard
    // could not. The values stay in the controls until Apply or the end of the window takes them
    // over.
    Edit(Ids::IDC_PORT)->setText(values.m_strPort);
    Edit(Ids::IDC_MAX_USERS)->setText(values.m_strMaxUsers);
    Edit(Ids::IDC_GOODBYE_MSG)->setText(values.m_strGoodbye);
    Field<QCheckBox>(Ids::IDC_START_IN_TRAY)->setChecked(values.m_bStartInTray);
    Edit(Ids::IDC_TIMEOUT)->setText(values.m_strTimeout);
    Edit(Ids::IDC_WELCOME_MSG)->setText(values.m_strWelcome);
    Field<QCheckBox>(Ids::IDC_AUTO_ACTIVATE)->setChecked(values.m_bAutoActivate);
    Field<QComboBox>(Ids::IDC_LOG_LEVEL)->setCurrentIndex(values.m_nLogLevel);
    Edit(Ids::IDC_APP_NAME)->setText(values.m_strAppName);
}

void SettingsPageTest::ControlsCarryTheirTextsAndNumbers()
{
    ShowPage();
    const struct
    {
        int nId;
        const char* szLabel;
    } fields[] = {{Ids::IDC_PORT, "FTP Port:"},
                  {Ids::IDC_MAX_USERS, "Max. users:"},
                  {Ids::IDC_TIMEOUT, "Connection Timeout:"},
                  {Ids::IDC_WELCOME_MSG, "Welcome message:"},
                  {Ids::IDC_GOODBYE_MSG, "Goodbye Message:"},
                  {Ids::IDC_LOG_LEVEL, "Loglevel:"},
                  {Ids::IDC_APP_NAME, "Application Name:"}};
    for (const auto& field : fields) {
        QWidget* pControl = FindControl(Page(), field.nId);
        QVERIFY2(pControl != nullptr, field.szLabel);
        bool bHasBuddy = false;
        // Finding the text somewhere on the page is not enough. The label must also be the buddy
        // of this very control, so two labels swapped between fields would fail.
        for (QLabel* pLabel : Page()->findChildren<QLabel*>())
            bHasBuddy |= pLabel->buddy() == pControl && pLabel->text() == QString::fromUtf8(field.szLabel);
        QVERIFY2(bHasBuddy, field.szLabel);
    }
    QStringList levels;
    for (int n = 0; n < Field<QComboBox>(Ids::IDC_LOG_LEVEL)->count(); ++n)
        levels << Field<QComboBox>(Ids::IDC_LOG_LEVEL)->itemText(n);
    // The order counts as much as the texts, because the index is what gets stored: choosing
    // "Trace" writes LogLevel as "3".
    QCOMPARE(levels, QStringList({"None", "Error", "Warning", "Trace"}));
    QCOMPARE(Field<QCheckBox>(Ids::IDC_LAUNCH_ON_STARTUP)->text(),
             QStringLiteral("Launch FTP Server at windows startup"));
    QCOMPARE(Field<QCheckBox>(Ids::IDC_START_IN_TRAY)->text(), QStringLiteral("Startup minimized in systemtray"));
    QCOMPARE(Field<QCheckBox>(Ids::IDC_AUTO_ACTIVATE)->text(),
             QStringLiteral("Automatically activate server at startup"));
    QCOMPARE(Field<QPushButton>(Ids::IDC_VIEW_LOG)->text(), QStringLiteral("View Log"));
    QCOMPARE(Field<QPushButton>(Ids::IDC_CLEAR_LOG)->text(), QStringLiteral("&Clear Log"));
    QCOMPARE(Field<QPushButton>(Ids::IDC_APPLY)->text(), QStringLiteral("&Apply"));
    // This label follows the timeout field and is not checked for a buddy, so its text alone is
    // looked for.
    bool bMinutes = false;
    for (QLabel* pLabel : Page()->findChildren<QLabel*>())
        bMinutes |= pLabel->text() == QStringLiteral("minutes.");
    QVERIFY(bMinutes);
}

// The three texts stretch with the page, the trace file's buttons keep
// their distance to the right edge, Apply to the right and bottom edges;
// the rest stays. The page is white inside a black line.
void SettingsPageTest::LayoutFollowsThePage()
{
    ShowPage();
    std::map<int, QRect> before;
    const int ids[] = {Ids::IDC_PORT,          Ids::IDC_MAX_USERS, Ids::IDC_TIMEOUT,           Ids::IDC_WELCOME_MSG,
                       Ids::IDC_GOODBYE_MSG,   Ids::IDC_LOG_LEVEL, Ids::IDC_LAUNCH_ON_STARTUP, Ids::IDC_START_IN_TRAY,
                       Ids::IDC_AUTO_ACTIVATE, Ids::IDC_APP_NAME,  Ids::IDC_VIEW_LOG,          Ids::IDC_CLEAR_LOG,
                       Ids::IDC_APPLY};
    // The positions are taken before the resize; the expected ones are worked out from them, so
    // the test holds no fixed coordinates.
    for (int nId : ids)
        before[nId] = FindControl(Page(), nId)->geometry();
    const QSize sizePage = Page()->size();
    Window().resize(Window().width() + 200, Window().height() + 100);
    // The new size may reach the page only after some events, so the comparison is retried. The
    // page has to take up the whole growth of the window, 200 by 100.
    QTRY_COMPARE(Page()->size(), sizePage + QSize(200, 100));
    for (int nId : ids) {
        // setRight moves one edge and so widens the control, while translate moves it unchanged. A
        // text from x 100 to 299 is expected at 100 to 499, a trace file button from 500 to 579 at
        // 700 to 779.
        QRect rcExpected = before[nId];
        if (nId == Ids::IDC_WELCOME_MSG || nId == Ids::IDC_GOODBYE_MSG || nId == Ids::IDC_APP_NAME)
            rcExpected.setRight(rcExpected.right() + 200);
        else if (nId == Ids::IDC_VIEW_LOG || nId == Ids::IDC_CLEAR_LOG)
            rcExpected.translate(200, 0);
        else if (nId == Ids::IDC_APPLY)
            rcExpected.translate(200, 100);
        QCOMPARE(FindControl(Page(), nId)->geometry(), rcExpected);
    }
    const QImage picture = Page()->grab().toImage();
    QCOMPARE(picture.pixelColor(0, 0), QColor(Qt::black));
    // The last pixel lies at width - 1 and height - 1. Grabbed after the resize, it shows that the
    // black line follows the right and bottom edges.
    QCOMPARE(picture.pixelColor(picture.width() - 1, picture.height() - 1), QColor(Qt::black));
    QCOMPARE(picture.pixelColor(4, 4), QColor(Qt::white));
    // Behind a label's text, white too.
    const QRect rcLabel = Page()->findChildren<QLabel*>().first()->geometry();
    // A point just inside the label's upper right corner, where its background should show and not
    // a letter.
    QCOMPARE(picture.pixelColor(rcLabel.right() - 1, rcLabel.top() + 1), QColor(Qt::white));
}

void SettingsPageTest::ApplyIsOnAtFirstShowAndAfterEveryEdit_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("typed");
    // Number fields refuse other characters, so their rows type a digit; with "!" nothing would
    // change and Apply would rightly stay off.
    for (int nId : {Ids::IDC_PORT, Ids::IDC_MAX_USERS, Ids::IDC_TIMEOUT})
        QTest::addRow("number %d", nId) << nId << QStringLiteral("7");
    for (int nId : {Ids::IDC_WELCOME_MSG, Ids::IDC_GOODBYE_MSG, Ids::IDC_APP_NAME})
        QTest::addRow("text %d", nId) << nId << QStringLiteral("!");
    // The rows from here on have no text to type. The test picks the action by the control's type:
    // a click for a box, the Down key for the list.
    QTest::addRow("log level") << int(Ids::IDC_LOG_LEVEL) << QString();
    QTest::addRow("start in tray") << int(Ids::IDC_START_IN_TRAY) << QString();
    QTest::addRow("auto activate") << int(Ids::IDC_AUTO_ACTIVATE) << QString();
    QTest::addRow("launch at start-up") << int(Ids::IDC_LAUNCH_ON_STARTUP) << QString();
}

void SettingsPageTest::ApplyIsOnAtFirstShowAndAfterEveryEdit()
{
    QFETCH(int, control);
    QFETCH(QString, typed);
    CTempDir config;
    // The launch row really makes a start-up entry. This sends it to a temporary folder instead of
    // the user's own configuration, and has to be in place before the application starts.
    CScopedEnvironment xdg("XDG_CONFIG_HOME", config.Path());
    ShowPage();
    // Filling the fields at start-up counts as an edit.
    QVERIFY(ApplyButton()->isEnabled());
    QVERIFY(Page()->IsModified());
    // Brings the page to the unmodified state first. Otherwise Apply would still be on from the
    // filling, and the edit below would prove nothing.
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);
    QVERIFY(!ApplyButton()->isEnabled());
    QVERIFY(!Page()->IsModified());

    QWidget* pControl = FindControl(Page(), control);
    QVERIFY(pControl != nullptr);
    if (auto* pEdit = qobject_cast<QLineEdit*>(pControl)) {
        pEdit->setFocus();
        // Puts the cursor at the end with nothing selected, so the typed character is added and
        // does not replace the text: 21 would become 217.
        pEdit->end(false);
        QTest::keyClicks(pEdit, typed);
    } else if (auto* pCheck = qobject_cast<QCheckBox*>(pControl))
        QTest::mouseClick(pCheck, Qt::LeftButton, Qt::NoModifier, QPoint(8, pCheck->height() / 2));
    else if (auto* pList = qobject_cast<QComboBox*>(pControl)) {
        pList->setFocus();
        // From Error, the level at the start, Down goes to Warning. On the last entry the key
        // would change nothing and the row would fail.
        QTest::keyClick(pList, Qt::Key_Down);
    }
    QVERIFY(ApplyButton()->isEnabled());
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);
    QVERIFY(!ApplyButton()->isEnabled());
}

void SettingsPageTest::LogLevelAloneAppliesAtOnce()
{
    ShowPage();
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);
    QCOMPARE(m_pHarness->App().GetLog().GetLevel(), LOG_ERROR);
    // At level Error this line stays out of the trace file. The same kind of line sent after Apply
    // has to be in it, which shows that the new level works without a restart.
    Window().OnTraceLine(1, "[7] NOOP before");
    Field<QComboBox>(Ids::IDC_LOG_LEVEL)->setCurrentIndex(3);
    QVERIFY(ApplyButton()->isEnabled());
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);
    QCOMPARE(m_pHarness->App().GetLog().GetLevel(), LOG_TRACE);
    Window().OnTraceLine(1, "[7] NOOP after");
    const std::string strTrace = m_pHarness->ReadTraceFile();
    QVERIFY(strTrace.find("NOOP before") == std::string::npos);
    QVERIFY(strTrace.find("NOOP after") != std::string::npos);
    QVERIFY(strTrace.find("FTP Server configuration updated.") != std::string::npos);
    QCOMPARE(SettingOf(m_pHarness->SettingsFile(), "LogLevel"), QStringLiteral("3"));
}

void SettingsPageTest::ApplyGivesTheEngineItsValuesButKeepsThePort()
{
    ShowPage();
    Window().OnStart();
    CServerEngine& engine = m_pHarness->Engine();
    const uint16_t nOldPort = engine.GetListeningPort();
    QVERIFY(nOldPort != 0);
    SPageValues values;
    // A port that is free, so the engine cannot be staying on the old one merely because the new
    // one was taken.
    values.m_strPort = QString::number(UnusedLoopbackPort());
    Enter(values);
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);

    // The running server keeps its port, while the new number goes into the settings file, as the
    // stored values below show.
    QCOMPARE(engine.GetListeningPort(), nOldPort);
    QCOMPARE(engine.GetWelcomeMessage(), std::string("Hello there"));
    QCOMPARE(engine.GetGoodbyeMessage(), std::string("See you"));
    QCOMPARE(engine.GetTimeout(), 12);
    QCOMPARE(Window().windowTitle(), QStringLiteral("Harbour FTP"));
    QCOMPARE(m_pHarness->App().GetLog().GetLevel(), LOG_TRACE);
    QVERIFY(WaitUntil([&] { return TraceShows(Window(), "FTP Server configuration updated."); }));
    // In storing order, with yes and no as 1 and 0. The "0" is the launch box, which Enter leaves
    // alone.
    QCOMPARE(StoredValues(m_pHarness->SettingsFile()),
             QStringList({values.m_strPort, "3", "12", "Hello there", "See you", "0", "1", "1", "3", "Harbour FTP"}));
    // The user limit counts from the next connection: three are let in,
    // the fourth finds the server full.
    std::vector<std::unique_ptr<CLineClient>> clients;
    // The clients are kept in the vector because a closed connection would free its place. With an
    // empty name ConnectAs sends no USER, so it is connections that count here and not logins.
    for (int n = 0; n < 3; ++n) {
        clients.push_back(ConnectAs(nOldPort, ""));
        QVERIFY(clients.back() != nullptr);
    }
    // ConnectAs would read the refusal as if it were the greeting. Here the connection itself
    // succeeds too, and the first reply tells that the limit of 3 is reached.
    CLineClient fourth;
    QVERIFY(fourth.Connect(nOldPort));
    QCOMPARE(fourth.ReadReply().value_or(""), std::string("421 Too many users are connected, please try again later."));
}

void SettingsPageTest::StoreOnCloseWritesEditsNeverApplied()
{
    ShowPage();
    Window().OnStart();
    SPageValues values;
    Enter(values);
    CServerEngine& engine = m_pHarness->Engine();
    QCOMPARE(engine.GetWelcomeMessage(), std::string("Welcome to Quorix FTP Server"));
    // Empty means that the key is not in the file yet: neither the start nor the typing has stored
    // anything.
    QCOMPARE(SettingOf(m_pHarness->SettingsFile(), "WelcomeMsg"), QString());
    const std::string strFile = m_pHarness->SettingsFile();
    // Until the window has ended, the engine never sees the edits.
    std::string strWelcomeAtEnd;
    // Samples the engine at the moment the window finishes, which happens inside Shutdown. Asking
    // before would miss a late change, and asking afterwards might find no engine. The lambda
    // holds references to locals, so Shutdown must run in this function.
    connect(&Window(), &QDialog::finished, this, [&] { strWelcomeAtEnd = engine.GetWelcomeMessage(); });
    QVERIFY(m_pHarness->Shutdown());
    QCOMPARE(strWelcomeAtEnd, std::string("Welcome to Quorix FTP Server"));
    QCOMPARE(StoredValues(strFile),
             QStringList({"2121", "3", "12", "Hello there", "See you", "0", "1", "1", "3", "Harbour FTP"}));
    // The next run starts with them.
    CSettingsStore store(strFile);
    // A second store on the same file stands in for the next start and shows that the written
    // values can be read back, not just found as text.
    const CAppSettings next = store.Load();
    QCOMPARE(next.m_nPort, 2121);
    QVERIFY(next.m_bStartInTray && next.m_bAutoActivate);
}

void SettingsPageTest::NumberFieldsTakeDigitsOnly()
{
    ShowPage();
    for (int nId : {Ids::IDC_PORT, Ids::IDC_MAX_USERS, Ids::IDC_TIMEOUT}) {
        QLineEdit* pEdit = Edit(nId);
        pEdit->clear();
        pEdit->setFocus();
        // Real key presses, so each character is checked as it is typed: 8 stays, x goes, 0 stays,
        // the space goes, 8 stays, the minus goes, 0 stays, the point and plus go. That leaves
        // 8080.
        QTest::keyClicks(pEdit, QStringLiteral("8x0 8-0.+"));
        QCOMPARE(pEdit->text(), QStringLiteral("8080"));
    }
    // Any whole number is taken, also ports beyond the TCP range.
    Edit(Ids::IDC_PORT)->setText(QStringLiteral("70000"));
    Edit(Ids::IDC_MAX_USERS)->setText(QStringLiteral("0"));
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);
    // The member has to be wider than 16 bits; cut to a uint16_t, 70000 would become 4464.
    QCOMPARE(Page()->GetFields().m_nPort, 70000);
    // Zero is a number like others and is taken, unlike an empty field, which stops the reading.
    QCOMPARE(Page()->GetFields().m_nMaxUsers, 0);
    QCOMPARE(SettingOf(m_pHarness->SettingsFile(), "Port"), QStringLiteral("70000"));
    // Texts take any text.
    Edit(Ids::IDC_WELCOME_MSG)->end(false);
    // The percent signs have to come out as typed, which they would not if the text were used as a
    // format string.
    QTest::keyClicks(Edit(Ids::IDC_WELCOME_MSG), QStringLiteral(" %s %d "));
    Edit(Ids::IDC_WELCOME_MSG)->insert(QStringLiteral("\u00e9"));
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);
    // The engine holds its texts as UTF-8, so the one character U+00E9 arrives as the two bytes C3
    // A9.
    QCOMPARE(m_pHarness->Engine().GetWelcomeMessage(), std::string("Welcome to Quorix FTP Server %s %d \xc3\xa9"));
}

void SettingsPageTest::UnreadableNumberStopsTheReadingThere_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    // How many of the ten values, in the exchange order, are read before it.
    QTest::addColumn<int>("read");
    QTest::newRow("port empty") << int(Ids::IDC_PORT) << QString() << 0;
    QTest::newRow("user limit empty") << int(Ids::IDC_MAX_USERS) << QString() << 1;
    // Four, because the port, the user limit, the goodbye text and the tray box come before the
    // timeout in the exchange.
    QTest::newRow("timeout empty") << int(Ids::IDC_TIMEOUT) << QString() << 4;
    // Digits only, so the field accepts it, but it is beyond 2147483647, the largest 32-bit int.
    // It has to be treated just like an empty field.
    QTest::newRow("user limit beyond 32 bits") << int(Ids::IDC_MAX_USERS) << QStringLiteral("99999999999") << 1;
}

void SettingsPageTest::UnreadableNumberStopsTheReadingThere()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, read);
    ShowPage();
    // A copy, since Apply changes the page's fields and the test needs the old values to compare
    // with.
    const CAppSettings before = Page()->GetFields();
    Enter(SPageValues());
    // Comes after Enter, which would otherwise overwrite the bad text with a good one.
    Edit(field)->setText(text);
    CMessageRecorder messages;
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);

    // Exactly one box: the reading ends at the first bad number and does not go on to complain
    // about others.
    QCOMPARE(messages.m_Messages.size(), size_t(1));
    QCOMPARE(messages.m_Messages[0].m_strText, QStringLiteral("Please enter an integer."));
    // The old name, although "Harbour FTP" has been typed: the application name is last in the
    // exchange and has not been read when the box opens.
    QCOMPARE(messages.m_Messages[0].m_strCaption, QString::fromStdString(before.m_strAppName));
    QCOMPARE(messages.m_Messages[0].m_nIcon, QMessageBox::Warning);
    // The field the window gives the focus to.
    QCOMPARE(Window().focusWidget(), static_cast<QWidget*>(Edit(field)));

    // The values before it in the exchange order are read; it and the later
    // ones keep what they held.
    const CAppSettings& fields = Page()->GetFields();
    const SPageValues typed;
    // With read at 1 the port becomes 2121 and the rest stays old. With 4 the user limit, the
    // goodbye text and the tray box are new as well.
    QCOMPARE(fields.m_nPort, read > 0 ? typed.m_strPort.toInt() : before.m_nPort);
    QCOMPARE(fields.m_nMaxUsers, read > 1 ? typed.m_strMaxUsers.toInt() : before.m_nMaxUsers);
    QCOMPARE(fields.m_strGoodbyeMsg, read > 2 ? typed.m_strGoodbye.toStdString() : before.m_strGoodbyeMsg);
    QCOMPARE(fields.m_bStartInTray, read > 3 ? typed.m_bStartInTray : before.m_bStartInTray);
    // From the timeout on the old values are expected in each row, as no row reads more than four.
    QCOMPARE(fields.m_nTimeout, before.m_nTimeout);
    QCOMPARE(fields.m_strWelcomeMsg, before.m_strWelcomeMsg);
    QCOMPARE(fields.m_bAutoActivate, before.m_bAutoActivate);
    QCOMPARE(fields.m_nLogLevel, before.m_nLogLevel);
    QCOMPARE(fields.m_strAppName, before.m_strAppName);

    // Apply went on with those values: engine, title, trace, store.
    QVERIFY(!ApplyButton()->isEnabled());
    QCOMPARE(m_pHarness->Engine().GetGoodbyeMessage(), fields.m_strGoodbyeMsg);
    QCOMPARE(Window().windowTitle(), QString::fromStdString(before.m_strAppName));
    QVERIFY(WaitUntil([&] { return TraceShows(Window(), "FTP Server configuration updated."); }));
    QCOMPARE(SettingOf(m_pHarness->SettingsFile(), "Port"), QString::number(fields.m_nPort));
    QCOMPARE(SettingOf(m_pHarness->SettingsFile(), "GoodbyeMsg"), QString::fromStdString(fields.m_strGoodbyeMsg));
    QCOMPARE(SettingOf(m_pHarness->SettingsFile(), "AppName"), QString::fromStdString(before.m_strAppName));
    // The bad text stays in the field for the user to correct; Apply does not put the old number
    // back.
    QCOMPARE(Edit(field)->text(), text);
}

void SettingsPageTest::StartupBoxMakesAndRemovesTheEntryAtTheClick()
{
    CTempDir config;
    const std::string strConfig = config.Path().substr(0, config.Path().size() - 1); // without the "/"
    CScopedEnvironment xdg("XDG_CONFIG_HOME", strConfig);
    ShowPage();
    const std::string strEntry = strConfig + "/autostart/FTP Server.desktop";
    // Ties the path this test looks at to the one the application works out, so the checks for a
    // missing file cannot pass by looking in the wrong place.
    QCOMPARE(GetStartupShortcutPath("FTP Server", "Startup"), strEntry);
    auto* pBox = Field<QCheckBox>(Ids::IDC_LAUNCH_ON_STARTUP);
    // Turns Apply off and stores LaunchOnStartup as "0". Both are needed below, where the click
    // has to turn Apply on again but leave the stored value.
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);

    // Clicks on the tick mark at the left. The middle of a wide box can lie beyond its text, where
    // a click does not count.
    QTest::mouseClick(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, pBox->height() / 2));
    QVERIFY(pBox->isChecked());
    QVERIFY(std::filesystem::exists(strEntry));
    const std::string strText = config.ReadFile("autostart/FTP Server.desktop");
    // The program's path is expected in quotes, so that a folder name with a space in it stays one
    // word.
    const std::string strExec = "Exec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\"\n";
    QVERIFY2(strText.find(strExec) != std::string::npos, strText.c_str());
    QVERIFY(strText.find("Name=FTP Server\n") != std::string::npos);
    // The setting follows only at Apply (or at the end).
    QCOMPARE(SettingOf(m_pHarness->SettingsFile(), "LaunchOnStartup"), QStringLiteral("0"));
    QVERIFY(ApplyButton()->isEnabled());

    // Unticking deletes it at once, even one an earlier run made.
    QTest::mouseClick(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, pBox->height() / 2));
    QVERIFY(!std::filesystem::exists(strEntry));
    // The box is unticked at this point, so the next click ticks it. The file already lying there
    // must not stop that: afterwards it has to hold this program's Exec line.
    config.WriteFile("autostart/FTP Server.desktop", "left by an earlier run");
    QTest::mouseClick(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, pBox->height() / 2));
    QVERIFY(config.ReadFile("autostart/FTP Server.desktop").find(strExec) != std::string::npos);
    QTest::mouseClick(ApplyButton(), Qt::LeftButton);
    QCOMPARE(SettingOf(m_pHarness->SettingsFile(), "LaunchOnStartup"), QStringLiteral("1"));
    // The keyboard's space bar is a click too.
    pBox->setFocus();
    // The box is ticked from the step before, so the space bar unticks it and the entry has to go,
    // as with the mouse.
    QTest::keyClick(pBox, Qt::Key_Space);
    QVERIFY(!std::filesystem::exists(strEntry));
}

// Offscreen there is no program to show files: the box. With a desktop
// that opens file URLs, the trace file is what it is asked to open.
void SettingsPageTest::ViewLogOpensTheTraceFile()
{
    ShowPage();
    auto* pViewLog = Field<QPushButton>(Ids::IDC_VIEW_LOG);
    {
        CMessageRecorder messages;
        QTest::mouseClick(pViewLog, Qt::LeftButton);
        QCOMPARE(messages.m_Messages.size(), size_t(1));
        const CMessageRecorder::SMessage& box = messages.m_Messages[0];
        QCOMPARE(box.m_strCaption, QStringLiteral("ShellExecute Error"));
        QCOMPARE(box.m_nIcon, QMessageBox::Warning);
        QVERIFY2(box.m_strText.contains(QString::fromStdString(m_pHarness->TraceFile())), qPrintable(box.m_strText));
        QVERIFY(box.m_strText.contains(QStringLiteral("No program was found")));
    }
    {
        // A folder name that looks like markup is shown as it is.
        CSettingsStore store(m_pHarness->Folder() / "other.conf");
        CLogFile log;
        // A page of its own, outside the window, because the harness decides the trace file's path
        // and this check needs one with tags in it.
        CSettingsPage page(store, log, "/srv/<b>ftp</b>/ftptrace.txt");
        CMessageRecorder messages;
        QTest::mouseClick(page.findChild<QPushButton*>(ControlName(Ids::IDC_VIEW_LOG)), Qt::LeftButton);
        QCOMPARE(messages.m_Messages.size(), size_t(1));
        // With the default, Qt guesses the format and could take <b> for markup, so the path shown
        // would lose its tags.
        QCOMPARE(messages.m_Messages[0].m_nFormat, Qt::PlainText);
        QVERIFY(messages.m_Messages[0].m_strText.endsWith(QStringLiteral("\n/srv/<b>ftp</b>/ftptrace.txt")));
    }
    CUrlCatcher catcher;
    // The handler holds for the whole process, so it is taken away again below, before catcher
    // goes out of scope and other tests run.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    {
        CMessageRecorder messages;
        QTest::mouseClick(pViewLog, Qt::LeftButton);
        // With a handler in place the opening succeeds, so the error box must stay away.
        QVERIFY(messages.m_Messages.empty());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.m_Urls.size(), 1);
    QCOMPARE(catcher.m_Urls[0], QUrl::fromLocalFile(QString::fromStdString(m_pHarness->TraceFile())));
}

void SettingsPageTest::ClearLogStartsTheFileAfresh()
{
    // Written before ShowPage, so the application starts at Trace. At the level it would otherwise
    // start with, the first line below would not reach the file.
    m_pHarness->Settings().WriteValue("LogLevel", LOG_TRACE);
    ShowPage();
    Window().OnTraceLine(0, "[1] an old line");
    Window().OnTraceLine(3, "[1] an old error");
    // Waits for the later of the two lines, so the count taken next does not miss lines still on
    // their way to the page.
    QVERIFY(WaitUntil([&] { return TraceShows(Window(), "[1] an old error"); }));
    const int nShown = Window().GetTracePage()->GetList()->GetCount();
    QVERIFY(m_pHarness->ReadTraceFile().find("an old line") != std::string::npos);

    CMessageRecorder messages;
    QTest::mouseClick(Field<QPushButton>(Ids::IDC_CLEAR_LOG), Qt::LeftButton);
    const std::string strCleared = m_pHarness->ReadTraceFile();
    // Anchored at both ends, so the file must hold these two stamped lines and nothing else: a
    // fresh start line, then the note of the clearing, each ending in CR LF.
    const QRegularExpression stamped(QStringLiteral(
        "^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} +\\*\\*\\* START OF APPLICATION \\*\\*\\*\r\n"
        "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} +\\*\\*\\* CLEARED LOGFILE \\*\\*\\*\r\n$"));
    QVERIFY2(stamped.match(QString::fromStdString(strCleared)).hasMatch(), strCleared.c_str());
    QVERIFY(messages.m_Messages.empty());
    // The trace page keeps its lines; new ones go on in the file.
    QCoreApplication::processEvents();
    QCOMPARE(Window().GetTracePage()->GetList()->GetCount(), nShown);
    Window().OnTraceLine(1, "[2] a new line");
    // Logging has to go on in the new file after the old one is gone, without a restart or another
    // Apply.
    QVERIFY(m_pHarness->ReadTraceFile().find("[2] a new line") != std::string::npos);
}

void SettingsPageTest::ClearLogWithoutATraceFile()
{
    // Level None from the start: this run writes no trace file. A file an
    // earlier run left is cleared away; none is made, nothing is shown.
    m_pHarness->Settings().WriteValue("LogLevel", LOG_NONE);
    m_pHarness->Folder().WriteFile("ftptrace.txt", "an earlier run\r\n");
    ShowPage();
    CMessageRecorder messages;
    QTest::mouseClick(Field<QPushButton>(Ids::IDC_CLEAR_LOG), Qt::LeftButton);
    QVERIFY(messages.m_Messages.empty());
    QVERIFY(!std::filesystem::exists(m_pHarness->TraceFile()));
    // The second click finds no file at all. That is not an error: again no box, and no file made.
    QTest::mouseClick(Field<QPushButton>(Ids::IDC_CLEAR_LOG), Qt::LeftButton);
    QVERIFY(!std::filesystem::exists(m_pHarness->TraceFile()));
    QVERIFY(messages.m_Messages.empty());
}

// Runs the test slots with init and cleanup around each one, and around each row where a _data
// slot gives rows, so the rows share no harness.
QTEST_MAIN(SettingsPageTest)
#include "SettingsPageTest.moc"
