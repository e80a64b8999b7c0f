// Where the window goes and how it comes back: the saved placement, the
// tray, StartInTray and minimising, with and without a notification area.
#include "shell/TrayIcon.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/window/WindowHarness.h"

#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>

namespace {
QVariant SettingOf(const std::string& strFile, const char* szName)
{
    QSettings settings(QString::fromStdString(strFile), QSettings::IniFormat);
    return settings.value(QStringLiteral("Settings/") + szName);
}

void WritePlacement(CSettingsStore& store, int nStatus, const QRect& rc)
{
    CAppSettings settings;
    settings.m_nFrameStatus = nStatus;
    settings.m_nFrameTop = rc.top();
    settings.m_nFrameLeft = rc.left();
    settings.m_nFrameBottom = rc.top() + rc.height();
    settings.m_nFrameRight = rc.left() + rc.width();
    store.SavePlacement(settings);
}

QRect WorkArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window's rectangle relative to the work area, as it is saved.
QRect SavedRect(const std::string& strFile)
{
    const int nLeft = SettingOf(strFile, "FrameLeft").toInt();
    const int nTop = SettingOf(strFile, "FrameTop").toInt();
    return QRect(nLeft, nTop, SettingOf(strFile, "FrameRight").toInt() - nLeft,
                 SettingOf(strFile, "FrameBottom").toInt() - nTop);
}

const QRect SOME_PLACE(40, 30, 740, 540);
} // namespace

class PlacementTest : public QObject
{
    Q_OBJECT
private slots:
    void CloseSavesThePlacementAndStartRestoresIt();
    void ExitAndShutdownSaveNothing();
    void SavePositionZeroSavesAndRestoresNothing();
    void PlacementBeyondTheScreenIsPulledBack();
    void MissingFrameStatusRestoresNothing();
    void StartInTray_data();
    void StartInTray();
    void MinimiseHidesInTheTrayWhenThereIsOne_data();
    void MinimiseHidesInTheTrayWhenThereIsOne();
    void TrayIconMenuAndDoubleClick();
};

void PlacementTest::CloseSavesThePlacementAndStartRestoresIt()
{
    int nSavedStatus = 0;
    QRect rcSaved;
    {
        CWindowHarness harness;
        harness.Start();
        CMainDialog& window = harness.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(SOME_PLACE.translated(WorkArea().topLeft()));
        window.close();
        QVERIFY(WaitUntil([&] { return harness.App().IsMainWindowEnded(); }));
        nSavedStatus = SettingOf(harness.SettingsFile(), "FrameStatus").toInt();
        rcSaved = SavedRect(harness.SettingsFile());
    }
    QCOMPARE(nSavedStatus, 1);
    QCOMPARE(rcSaved, SOME_PLACE);

    CWindowHarness again;
    WritePlacement(again.Settings(), nSavedStatus, rcSaved);
    again.Start();
    QCOMPARE(again.Window().geometry(), SOME_PLACE.translated(WorkArea().topLeft()));
}

void PlacementTest::ExitAndShutdownSaveNothing()
{
    {
        CWindowHarness harness;
        harness.Start();
        harness.Window().setGeometry(SOME_PLACE);
        harness.Window().GetAction(Ids::ID_APP_EXIT)->trigger();
        QVERIFY(WaitUntil([&] { return harness.App().IsMainWindowEnded(); }));
        QVERIFY(!SettingOf(harness.SettingsFile(), "FrameStatus").isValid());
        QVERIFY(!SettingOf(harness.SettingsFile(), "FrameLeft").isValid());
    }
    CWindowHarness harness;
    harness.Start();
    harness.Window().setGeometry(SOME_PLACE);
    harness.App().GetTrayIcon()->GetMenu()->actions().last()->trigger(); // "Shutdown Server"
    QVERIFY(WaitUntil([&] { return harness.App().IsMainWindowEnded(); }));
    QVERIFY(!SettingOf(harness.SettingsFile(), "FrameStatus").isValid());
}

void PlacementTest::SavePositionZeroSavesAndRestoresNothing()
{
    CWindowHarness harness;
    harness.Settings().WriteValue("SavePosition", 0);
    const QRect rcStored(10, 20, 700, 530);
    WritePlacement(harness.Settings(), 1, rcStored);
    harness.Start();
    CMainDialog& window = harness.Window();
    QVERIFY(window.geometry() != rcStored.translated(WorkArea().topLeft()));
    window.setGeometry(SOME_PLACE);
    window.close();
    QVERIFY(WaitUntil([&] { return harness.App().IsMainWindowEnded(); }));
    QCOMPARE(SavedRect(harness.SettingsFile()), rcStored);
}

void PlacementTest::PlacementBeyondTheScreenIsPulledBack()
{
    const QSize sizeScreen = QGuiApplication::primaryScreen()->geometry().size();
    CWindowHarness harness;
    WritePlacement(harness.Settings(), 1, QRect(sizeScreen.width() + 500, sizeScreen.height() + 300, 740, 540));
    harness.Start();
    const QRect rc = harness.Window().geometry();
    QCOMPARE(rc.left(), sizeScreen.width() - 32);
    QCOMPARE(rc.top(), sizeScreen.height() - 32);
    QCOMPARE(rc.size(), QSize(740, 540));
}

void PlacementTest::MissingFrameStatusRestoresNothing()
{
    CWindowHarness reference;
    reference.Start();
    const QRect rcDefault = reference.Window().geometry();

    CWindowHarness harness;
    WritePlacement(harness.Settings(), 1, SOME_PLACE);
    QSettings(QString::fromStdString(harness.SettingsFile()), QSettings::IniFormat).remove("Settings/FrameStatus");
    harness.Start();
    QCOMPARE(harness.Window().geometry(), rcDefault);
}

void PlacementTest::StartInTray_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray") << false;
}

void PlacementTest::StartInTray()
{
    QFETCH(bool, tray);
    CWindowHarness harness(tray);
    harness.Settings().WriteValue("StartInTray", 1);
    harness.Start();
    CMainDialog& window = harness.Window();
    QCoreApplication::processEvents();
    if (tray) {
        // Only the tray icon shows.
        QVERIFY(!window.isVisible());
    } else {
        // No tray to come back from: the window starts minimised instead.
        QVERIFY(window.isVisible());
        QTRY_VERIFY(window.isMinimized());
    }
    harness.App().OnShowDialog(false);
    QTRY_VERIFY(window.isVisible());
    QTRY_VERIFY(!window.isMinimized());
}

void PlacementTest::MinimiseHidesInTheTrayWhenThereIsOne_data()
{
    StartInTray_data();
}

void PlacementTest::MinimiseHidesInTheTrayWhenThereIsOne()
{
    QFETCH(bool, tray);
    CWindowHarness harness(tray);
    harness.Start();
    CMainDialog& window = harness.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setGeometry(SOME_PLACE.translated(WorkArea().topLeft()));
    const QRect rcBefore = window.geometry();
    window.showMinimized();
    if (tray) {
        // Hidden, still minimised until it comes back (clearing the state
        // of a hidden window maps it again on X11).
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(window.isMinimized());
    } else {
        // It minimises as any window does and stays within reach.
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        QVERIFY(window.isMinimized());
    }
    harness.App().OnShowDialog(true);
    QTRY_VERIFY(window.isVisible());
    QTRY_VERIFY(!window.isMinimized());
    QCOMPARE(window.geometry(), rcBefore);
}

void PlacementTest::TrayIconMenuAndDoubleClick()
{
    CWindowHarness harness(true);
    harness.Settings().WriteValue("AppName", "Another Name");
    harness.Settings().WriteValue("StartInTray", 1);
    harness.Start();
    CTrayIcon* pTray = harness.App().GetTrayIcon();
    QCOMPARE(pTray->GetIcon()->toolTip(), QStringLiteral("Quorix FTP Server"));
    QVERIFY(!pTray->GetIcon()->icon().isNull());
    QStringList items;
    for (QAction* pAction : pTray->GetMenu()->actions())
        items << (pAction->isSeparator() ? QStringLiteral("|") : pAction->text() + " " + pAction->objectName());
    QCOMPARE(items, QStringList({"About... id57664", "|", "Show Dialog... id32771", "|", "Shutdown Server id57665"}));

    CMainDialog& window = harness.Window();
    QVERIFY(!window.isVisible());
    emit pTray->GetIcon()->activated(QSystemTrayIcon::Context);
    QVERIFY(!window.isVisible());
    emit pTray->GetIcon()->activated(QSystemTrayIcon::DoubleClick);
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Another Name"));
}

QTEST_MAIN(PlacementTest)
#include "PlacementTest.moc"
