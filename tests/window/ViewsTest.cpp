// The window's views and bars, offscreen: view switching, the caption, the
// trace page, the statistics page, the status panes, accessible names.
#include "admin/ControlId.h"
#include "shell/ServerStatusBar.h"
#include "shell/TrayIcon.h"
#include "shell/ViewBar.h"
#include "shell/ViewCaption.h"
#include "tests/admin/AccessibleSweep.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/window/WindowHarness.h"
#include "views/ColorListBox.h"
#include "views/CountersPage.h"
#include "views/CreditsCtrl.h"
#include "views/CreditsDialog.h"
#include "views/Kilobytes.h"
#include "views/SettingsPage.h"
#include "views/TracePage.h"
#include "views/ViewTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <thread>
#include <vector>

namespace {
const char* const VIEW_NAMES[] = {ViewText::SERVER_LOG, ViewText::ONLINE_USERS, ViewText::CONFIGURATION,
                                  ViewText::STATISTICS, ViewText::SECURITY};
const int VIEW_COMMANDS[] = {Ids::ID_VIEW_TRACE, Ids::ID_VIEW_ONLINE_USERS, Ids::ID_VIEW_CONFIGURATION,
                             Ids::ID_VIEW_STATISTICS, Ids::ID_VIEW_SECURITY};

// The view the window shows: exactly one view visible, the caption naming
// it, the View menu's mark on it.
void ExpectShown(CMainDialog& window, int nView)
{
    QCOMPARE(window.GetCurrentView(), nView);
    for (int n = 0; n < VIEW_COUNT; ++n)
        QCOMPARE(window.GetView(n)->isVisible(), n == nView);
    QCOMPARE(window.GetCaption()->GetText(), QString::fromUtf8(VIEW_NAMES[nView]));
    for (int n = 0; n < VIEW_COUNT; ++n)
        QCOMPARE(window.GetAction(VIEW_COMMANDS[n])->isChecked(), n == nView);
    QCOMPARE(window.GetView(nView)->geometry(), FindControl(&window, Ids::IDC_VIEW_AREA)->geometry());
}

void ClickBarItem(CViewBar* pBar, int nRow)
{
    QCoreApplication::processEvents();
    const QRect rc = pBar->visualItemRect(pBar->item(nRow));
    QTest::mouseClick(pBar->viewport(), Qt::LeftButton, Qt::NoModifier, rc.center());
}

// Every line the trace list shows, in order.
QStringList ListLines(CTracePage* pPage)
{
    QStringList lines;
    for (int n = 0; n < pPage->GetList()->GetCount(); ++n)
        lines << pPage->GetList()->GetText(n);
    return lines;
}

void WaitForLines(CTracePage* pPage, int nCount)
{
    QVERIFY(WaitUntil([&] { return pPage->GetList()->GetCount() >= nCount; }));
    QCoreApplication::processEvents();
}
} // namespace

class ViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void FontsHaveShapes();
    void BarClickShowsTheClickedView();
    void BarKeysStepWithinTheEnds();
    void BarKeysNeedASelection();
    void MenusSwitchViewsButLeaveTheBar();
    void CaptionMenuOpensOnlyForAReleaseInside();
    void KilobyteText_data();
    void KilobyteText();
    void StatusPanesShowKilobytes();
    void TraceColoursByType();
    void TraceTextIsShownLiterally();
    void TraceFromEightThreadsArrivesWholeAndInOrder();
    void ClearWithLinesPending();
    void TraceKeepsTheMostRecentLines();
    void TraceKeepsTheViewedLinesWhenTheCurrentLineGoes_data();
    void TraceKeepsTheViewedLinesWhenTheCurrentLineGoes();
    void TraceContextMenuClears();
    void StatisticsBeforeTheFirstReport();
    void EveryControlHasAnAccessibleName();
    void ToolbarTooltipsAndEnabling();
    void CaptionAndStatusBarForAssistiveTools();
    void AboutBoxShowsTheCredits();
    void CreditsScrollUpAndStartAgain();

private:
    std::unique_ptr<CWindowHarness> m_pHarness;
    CMainDialog* m_pWindow = nullptr;
};

void ViewsTest::init()
{
    m_pHarness = std::make_unique<CWindowHarness>();
    m_pHarness->Start();
    m_pWindow = &m_pHarness->Window();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
}

void ViewsTest::cleanup()
{
    QVERIFY(m_pHarness->Shutdown());
    m_pHarness.reset();
}

void ViewsTest::FontsHaveShapes()
{
    // Without a font every glyph is the same empty box.
    const QFontMetrics metrics(m_pWindow->font());
    QVERIFY(metrics.horizontalAdvance("WWWW") != metrics.horizontalAdvance("iiii"));
}

void ViewsTest::BarClickShowsTheClickedView()
{
    ExpectShown(*m_pWindow, VIEW_TRACE);
    CViewBar* pBar = m_pWindow->GetViewBar();
    for (int nView : {VIEW_SECURITY, VIEW_CONFIGURATION, VIEW_ONLINE_USERS, VIEW_STATISTICS, VIEW_TRACE}) {
        ClickBarItem(pBar, nView);
        ExpectShown(*m_pWindow, nView);
        QCOMPARE(pBar->GetSelectedView(), nView);
    }
}

void ViewsTest::BarKeysStepWithinTheEnds()
{
    CViewBar* pBar = m_pWindow->GetViewBar();
    ClickBarItem(pBar, 0);
    QTest::keyClick(pBar, Qt::Key_Up); // before the first: nothing
    ExpectShown(*m_pWindow, 0);
    QCOMPARE(pBar->GetSelectedView(), 0);
    for (int nView = 1; nView < VIEW_COUNT; ++nView) {
        QTest::keyClick(pBar, Qt::Key_Down);
        ExpectShown(*m_pWindow, nView);
        QCOMPARE(pBar->GetSelectedView(), nView);
    }
    QTest::keyClick(pBar, Qt::Key_Down); // past the last: nothing
    ExpectShown(*m_pWindow, VIEW_SECURITY);
    QTest::keyClick(pBar, Qt::Key_Up);
    ExpectShown(*m_pWindow, VIEW_STATISTICS);
    QTest::keyClick(pBar, Qt::Key_PageUp);
    ExpectShown(*m_pWindow, VIEW_TRACE);
    QCOMPARE(pBar->GetSelectedView(), 0);

    // Page Down from any item shows Security, also from an item the bar
    // selects while another view is shown.
    ClickBarItem(pBar, VIEW_SECURITY);
    m_pWindow->ShowView(VIEW_ONLINE_USERS);
    QTest::keyClick(pBar, Qt::Key_PageDown);
    ExpectShown(*m_pWindow, VIEW_SECURITY);
    ClickBarItem(pBar, VIEW_CONFIGURATION);
    QTest::keyClick(pBar, Qt::Key_PageDown);
    ExpectShown(*m_pWindow, VIEW_SECURITY);
    QCOMPARE(pBar->GetSelectedView(), VIEW_SECURITY);
    // Home and End as Page Up and Page Down.
    QTest::keyClick(pBar, Qt::Key_Home);
    ExpectShown(*m_pWindow, VIEW_TRACE);
    QCOMPARE(pBar->GetSelectedView(), 0);
    QTest::keyClick(pBar, Qt::Key_End);
    ExpectShown(*m_pWindow, VIEW_SECURITY);
    QCOMPARE(pBar->GetSelectedView(), VIEW_SECURITY);
}

void ViewsTest::BarKeysNeedASelection()
{
    CViewBar* pBar = m_pWindow->GetViewBar();
    pBar->clearSelection();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_PageUp}) {
        QTest::keyClick(pBar, key);
        ExpectShown(*m_pWindow, VIEW_TRACE);
        QCOMPARE(pBar->GetSelectedView(), -1);
    }
}

void ViewsTest::MenusSwitchViewsButLeaveTheBar()
{
    CViewBar* pBar = m_pWindow->GetViewBar();
    ClickBarItem(pBar, VIEW_ONLINE_USERS);
    for (int nView = 0; nView < VIEW_COUNT; ++nView) {
        m_pWindow->GetAction(VIEW_COMMANDS[nView])->trigger();
        ExpectShown(*m_pWindow, nView);
        QCOMPARE(pBar->GetSelectedView(), static_cast<int>(VIEW_ONLINE_USERS));
    }
    const QList<QAction*> captionItems = m_pWindow->GetCaptionMenu()->actions();
    QCOMPARE(captionItems.size(), VIEW_COUNT);
    for (int nView = VIEW_COUNT - 1; nView >= 0; --nView) {
        QCOMPARE(captionItems[nView]->text(), QString::fromUtf8(VIEW_NAMES[nView]));
        captionItems[nView]->trigger();
        ExpectShown(*m_pWindow, nView);
        QCOMPARE(pBar->GetSelectedView(), static_cast<int>(VIEW_ONLINE_USERS));
    }
    // Any other index changes nothing.
    m_pWindow->ShowView(VIEW_COUNT);
    m_pWindow->ShowView(-1);
    ExpectShown(*m_pWindow, VIEW_TRACE);
}

void ViewsTest::CaptionMenuOpensOnlyForAReleaseInside()
{
    CViewCaption* pCaption = m_pWindow->GetCaption();
    QSignalSpy requests(pCaption, &CViewCaption::MenuRequested);
    const QRect rcHot = pCaption->GetHotRect();
    const int nTextWidth = QFontMetrics([] {
                               QFont font;
                               font.setPixelSize(16);
                               font.setBold(true);
                               return font;
                           }())
                               .horizontalAdvance(QString::fromUtf8(ViewText::SERVER_LOG));
    QCOMPARE(rcHot, QRect(1, 1, nTextWidth + 22, pCaption->height() - 2));

    const QPoint ptInside = rcHot.center();
    const QPoint ptOutside(rcHot.right() + 20, rcHot.center().y());
    QTest::mouseMove(pCaption, ptInside);
    QTest::mousePress(pCaption, Qt::LeftButton, Qt::NoModifier, ptInside);
    QVERIFY(pCaption->IsHot());
    QVERIFY(pCaption->IsPressed());
    QTest::mouseRelease(pCaption, Qt::LeftButton, Qt::NoModifier, ptOutside);
    QCOMPARE(requests.count(), 0);
    QVERIFY(!m_pWindow->GetCaptionMenu()->isVisible());
    QVERIFY(!pCaption->IsPressed());

    // Pressing outside and releasing inside opens nothing either.
    QTest::mousePress(pCaption, Qt::LeftButton, Qt::NoModifier, ptOutside);
    QTest::mouseRelease(pCaption, Qt::LeftButton, Qt::NoModifier, ptInside);
    QCOMPARE(requests.count(), 0);

    QTest::mouseMove(pCaption, ptInside);
    QTest::mouseClick(pCaption, Qt::LeftButton, Qt::NoModifier, ptInside);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests[0][0].toPoint(), pCaption->mapToGlobal(QPoint(0, pCaption->height())));
    QTRY_VERIFY(m_pWindow->GetCaptionMenu()->isVisible());
    m_pWindow->GetCaptionMenu()->actions()[VIEW_STATISTICS]->trigger();
    m_pWindow->GetCaptionMenu()->hide();
    ExpectShown(*m_pWindow, VIEW_STATISTICS);
    QCOMPARE(pCaption->GetText(), QString::fromUtf8(ViewText::STATISTICS));
    QCOMPARE(pCaption->accessibleName(), QString::fromUtf8(ViewText::STATISTICS));
}

void ViewsTest::KilobyteText_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << quint64(0) << "0 KB";
    QTest::newRow("one byte") << quint64(1) << "0 KB";
    QTest::newRow("exactly 1024") << quint64(1024) << "0 KB";
    QTest::newRow("1025") << quint64(1025) << "2 KB";
    QTest::newRow("2048") << quint64(2048) << "2 KB";
    QTest::newRow("2049") << quint64(2049) << "3 KB";
    QTest::newRow("999 KB") << quint64(999 * 1024) << "999 KB";
    QTest::newRow("1000 KB") << quint64(1000 * 1024) << "1,000 KB";
    QTest::newRow("1 MiB") << quint64(1024 * 1024) << "1,024 KB";
    QTest::newRow("largest 32-bit") << quint64(4294967295u) << "4,194,304 KB";
    QTest::newRow("beyond 32 bits") << quint64(1) * 1024 * 1024 * 1024 * 1024 << "1,073,741,824 KB";
}

void ViewsTest::KilobyteText()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FormatKilobytes(bytes), text);
}

void ViewsTest::StatusPanesShowKilobytes()
{
    CServerStatusBar* pStatus = m_pWindow->GetStatusBar();
    QCOMPARE(pStatus->GetMessage(), QStringLiteral("FTP Server is offline"));
    QCOMPARE(pStatus->GetReceivedText(), QStringLiteral("0 bytes received"));
    QCOMPARE(pStatus->GetSentText(), QStringLiteral("0 bytes sent"));
    QVERIFY(!pStatus->IsOnlineLampOn());
    QVERIFY(!pStatus->IsOfflineLampOn());

    const struct
    {
        uint64_t nBytes;
        const char* szText;
    } cases[] = {{0, "0 KB"}, {1024, "0 KB"}, {1025, "2 KB"}, {uint64_t{1000} * 1024, "1,000 KB"}};
    CCountersPage* pCounters = m_pWindow->GetCountersPage();
    for (const auto& entry : cases) {
        // As the engine reports them: from its own thread.
        std::thread([&] {
            m_pWindow->OnBytesReceived(entry.nBytes);
            m_pWindow->OnBytesSent(entry.nBytes);
        }).join();
        const QString strKilobytes = QString::fromUtf8(entry.szText);
        QTRY_COMPARE(pStatus->GetReceivedText(), strKilobytes + " received");
        QTRY_COMPARE(pStatus->GetSentText(), strKilobytes + " sent");
        QCOMPARE(pCounters->GetCounterText(CCountersPage::ROW_KILOBYTES_RECEIVED), strKilobytes);
        QCOMPARE(pCounters->GetCounterText(CCountersPage::ROW_KILOBYTES_SENT), strKilobytes);
    }
}

void ViewsTest::TraceColoursByType()
{
    CTracePage* pPage = m_pWindow->GetTracePage();
    const struct
    {
        int nType;
        QRgb colour;
    } cases[] = {{0, qRgb(0, 0, 0)},   {1, qRgb(0, 130, 0)}, {2, qRgb(0, 0, 255)},
                 {3, qRgb(255, 0, 0)}, {7, qRgb(0, 0, 0)},   {-1, qRgb(0, 0, 0)}};
    for (const auto& entry : cases)
        pPage->AddTraceLine(entry.nType, QStringLiteral("type %1").arg(entry.nType));
    WaitForLines(pPage, static_cast<int>(std::size(cases)));
    for (int n = 0; n < static_cast<int>(std::size(cases)); ++n) {
        QCOMPARE(pPage->GetList()->GetText(n), QStringLiteral("type %1").arg(cases[n].nType));
        QCOMPARE(pPage->GetList()->GetItemColour(n), cases[n].colour);
    }

    // A selected line is drawn in the highlight colours, whatever its type.
    CColorListBox* pList = pPage->GetList();
    pList->resize(400, 200);
    pList->setCurrentIndex(pList->model()->index(3, 0));
    const QImage image = pList->grab().toImage();
    const QRect rcItem = pList->visualRect(pList->model()->index(3, 0)).translated(pList->viewport()->pos());
    const QColor highlight = pList->palette().color(QPalette::Highlight);
    QCOMPARE(image.pixelColor(rcItem.right() - 5, rcItem.center().y()), highlight);
    bool bHasRedText = false;
    for (int x = rcItem.left(); x < rcItem.left() + 60; ++x)
        bHasRedText |= image.pixelColor(x, rcItem.center().y()).red() > 200 &&
                       image.pixelColor(x, rcItem.center().y()).green() < 60;
    QVERIFY(!bHasRedText);
}

void ViewsTest::TraceTextIsShownLiterally()
{
    CTracePage* pPage = m_pWindow->GetTracePage();
    pPage->AddTraceLine(1, std::string("[42] STOR %s%d%n%%.txt"));
    WaitForLines(pPage, 1);
    QCOMPARE(pPage->GetList()->GetText(0), QStringLiteral("[42] STOR %s%d%n%%.txt"));
}

void ViewsTest::TraceFromEightThreadsArrivesWholeAndInOrder()
{
    CTracePage* pPage = m_pWindow->GetTracePage();
    constexpr int THREADS = 8;
    constexpr int LINES = 1000;
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    for (int nThread = 0; nThread < THREADS; ++nThread) {
        threads.emplace_back([pPage, nThread] {
            for (int nLine = 0; nLine < LINES; ++nLine)
                pPage->AddTraceLine(1, "[" + std::to_string(nThread) + "] " + std::to_string(nLine));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    WaitForLines(pPage, THREADS * LINES);
    const QStringList lines = ListLines(pPage);
    QCOMPARE(lines.size(), THREADS * LINES);
    int nextLine[THREADS] = {};
    for (const QString& strLine : lines) {
        const int nThread = strLine.mid(1, 1).toInt();
        QCOMPARE(strLine, QStringLiteral("[%1] %2").arg(nThread).arg(nextLine[nThread]));
        ++nextLine[nThread];
    }
    for (int nCount : nextLine)
        QCOMPARE(nCount, LINES);
}

void ViewsTest::ClearWithLinesPending()
{
    CTracePage* pPage = m_pWindow->GetTracePage();
    pPage->AddTraceLine(0, QStringLiteral("shown before"));
    WaitForLines(pPage, 1);
    // Queued but not yet shown: the GUI thread has not run since.
    pPage->AddTraceLine(0, QStringLiteral("pending 1"));
    pPage->AddTraceLine(2, QStringLiteral("pending 2"));
    pPage->OnClear();
    QCOMPARE(pPage->GetList()->GetCount(), 0);
    WaitForLines(pPage, 2);
    QCOMPARE(ListLines(pPage), QStringList({"pending 1", "pending 2"}));
}

void ViewsTest::TraceKeepsTheMostRecentLines()
{
    CTracePage* pPage = m_pWindow->GetTracePage();
    CColorListBox* pList = pPage->GetList();
    constexpr int MAX = CTracePage::MAX_LINES;
    for (int n = 0; n < MAX; ++n)
        pPage->AddTraceLine(0, QString::number(n));
    WaitForLines(pPage, MAX);
    QCOMPARE(pList->GetCount(), MAX);

    // The user looks at line 50,000; 300 more lines push the oldest out, and
    // the line in view stays in view.
    QCoreApplication::processEvents();
    pList->scrollTo(pList->model()->index(50000, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const QModelIndex topBefore = pList->indexAt(QPoint(2, 2));
    QCOMPARE(pList->GetText(topBefore.row()), QStringLiteral("50000"));
    for (int n = MAX; n < MAX + 300; ++n)
        pPage->AddTraceLine(1, QString::number(n));
    QVERIFY(WaitUntil([&] { return pList->GetText(MAX - 1) == QString::number(MAX + 299); }));
    QCoreApplication::processEvents();
    QCOMPARE(pList->GetCount(), MAX);
    QCOMPARE(pList->GetText(0), QStringLiteral("300"));
    QCOMPARE(pList->GetItemColour(MAX - 1), qRgb(0, 130, 0));
    QCOMPARE(pList->GetText(pList->indexAt(QPoint(2, 2)).row()), QStringLiteral("50000"));
}

void ViewsTest::TraceKeepsTheViewedLinesWhenTheCurrentLineGoes_data()
{
    QTest::addColumn<bool>("awayMeanwhile");
    QTest::newRow("page shown") << false;
    QTest::newRow("another view shown meanwhile") << true;
}

// The user clicked a line near the top (it became the list's current line),
// then scrolled down to line 50,000. New lines push the clicked one out;
// the lines in view stay where they are, also when the user looks at
// another view meanwhile and comes back.
void ViewsTest::TraceKeepsTheViewedLinesWhenTheCurrentLineGoes()
{
    QFETCH(bool, awayMeanwhile);
    CTracePage* pPage = m_pWindow->GetTracePage();
    CColorListBox* pList = pPage->GetList();
    constexpr int MAX = CTracePage::MAX_LINES;
    for (int n = 0; n < MAX; ++n)
        pPage->AddTraceLine(0, QString::number(n));
    WaitForLines(pPage, MAX);
    pList->setFocus();
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier,
                      pList->visualRect(pList->model()->index(10, 0)).center());
    QCOMPARE(pList->currentIndex().row(), 10);
    pList->scrollTo(pList->model()->index(50000, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    QCOMPARE(pList->GetText(pList->indexAt(QPoint(2, 2)).row()), QStringLiteral("50000"));

    if (awayMeanwhile)
        m_pWindow->ShowView(VIEW_STATISTICS);
    // A trickle, as a quiet server sends them: one line per turn.
    for (int n = MAX; n < MAX + 40; ++n) {
        pPage->AddTraceLine(1, QString::number(n));
        QVERIFY(WaitUntil([&] { return pList->GetText(MAX - 1) == QString::number(n); }));
    }
    if (awayMeanwhile)
        m_pWindow->ShowView(VIEW_TRACE);
    QCoreApplication::processEvents();
    QCOMPARE(pList->GetText(0), QStringLiteral("40"));
    QCOMPARE(pList->GetText(pList->indexAt(QPoint(2, 2)).row()), QStringLiteral("50000"));
}

void ViewsTest::TraceContextMenuClears()
{
    CTracePage* pPage = m_pWindow->GetTracePage();
    pPage->AddTraceLine(0, QStringLiteral("a line"));
    WaitForLines(pPage, 1);
    pPage->GetList()->clearSelection();
    const QPoint ptClick(5, 150);
    QContextMenuEvent event(QContextMenuEvent::Mouse, ptClick, pPage->GetList()->viewport()->mapToGlobal(ptClick));
    QCoreApplication::sendEvent(pPage->GetList()->viewport(), &event);
    QMenu* pMenu = pPage->GetContextMenu();
    QTRY_VERIFY(pMenu->isVisible());
    QCOMPARE(pMenu->actions().size(), 1);
    QCOMPARE(pMenu->actions()[0]->text(), QStringLiteral("&Clear"));
    QCOMPARE(pMenu->actions()[0]->objectName(), ControlName(Ids::ID_TRACE_CLEAR));
    pMenu->actions()[0]->trigger();
    pMenu->hide();
    QCOMPARE(pPage->GetList()->GetCount(), 0);
}

void ViewsTest::StatisticsBeforeTheFirstReport()
{
    CCountersPage* pPage = m_pWindow->GetCountersPage();
    QTreeWidget* pList = pPage->GetList();
    QCOMPARE(pList->objectName(), ControlName(Ids::IDC_COUNTERS_LIST));
    QCOMPARE(pList->headerItem()->text(0), QStringLiteral("Statistic"));
    QCOMPARE(pList->headerItem()->text(1), QStringLiteral("Value"));
    QCOMPARE(pList->topLevelItemCount(), CCountersPage::ROW_COUNT);
    for (int nRow = 0; nRow < CCountersPage::ROW_COUNT; ++nRow) {
        QCOMPARE(pList->topLevelItem(nRow)->text(0), QString::fromUtf8(ViewText::COUNTER_ROWS[nRow]));
        QCOMPARE(pList->topLevelItem(nRow)->text(1), QStringLiteral("0"));
    }
    // The first column fits its widest entry; widening the page widens the
    // list but keeps the column.
    const int nFitted = pList->columnWidth(0);
    QVERIFY(nFitted >= pList->fontMetrics().horizontalAdvance("Total kilobytes received"));
    m_pWindow->ShowView(VIEW_STATISTICS);
    const int nListWidth = pList->width();
    m_pWindow->resize(m_pWindow->width() + 200, m_pWindow->height() + 100);
    QTRY_COMPARE(pList->width(), nListWidth + 200);
    QCOMPARE(pList->columnWidth(0), nFitted);
}

// Every control a user can reach has a name a screen reader can say.
void ViewsTest::EveryControlHasAnAccessibleName()
{
    for (int nView = 0; nView < VIEW_COUNT; ++nView) {
        m_pWindow->ShowView(nView);
        QCoreApplication::processEvents();
        for (QWidget* pWidget : m_pWindow->findChildren<QWidget*>()) {
            if (!pWidget->isVisible() || pWidget->focusPolicy() == Qt::NoFocus)
                continue;
            if (qobject_cast<QScrollBar*>(pWidget) || pWidget->objectName() == "qt_scrollarea_viewport")
                continue;
            QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pWidget);
            QVERIFY(pAccessible != nullptr);
            const QString strName = pAccessible->text(QAccessible::Name);
            if (strName.isEmpty())
                qWarning() << "no accessible name:" << pWidget->metaObject()->className() << pWidget->objectName();
            QVERIFY(!strName.isEmpty());
        }
    }
    const QString strFieldName =
        QAccessible::queryAccessibleInterface(FindControl(m_pWindow->GetSettingsPage(), 1033))->text(QAccessible::Name);
    QCOMPARE(strFieldName, QStringLiteral("FTP Port:"));
    // Every widget and menu item of the window, the tray menu included, is
    // named without its mnemonic marker.
    QCOMPARE(NamesWithMnemonicMarkers(m_pWindow), QStringList());
    QCOMPARE(NamesWithMnemonicMarkers(m_pHarness->App().GetTrayIcon()->GetMenu()), QStringList());
}

void ViewsTest::ToolbarTooltipsAndEnabling()
{
    QToolBar* pToolBar = m_pWindow->GetToolBar();
    QCOMPARE(pToolBar->objectName(), ControlName(Ids::AFX_IDW_TOOLBAR));
    QStringList tips;
    for (QAction* pAction : pToolBar->actions())
        tips << (pAction->isSeparator() ? QStringLiteral("|") : pAction->toolTip());
    QCOMPARE(tips, QStringList({"Start FTP Server", "Stop FTP Server", "|", "User Account Wizard",
                                "Add/Edit User Accounts", "|", "Aboutbox"}));
    for (QAction* pAction : pToolBar->actions()) {
        if (QWidget* pButton = pToolBar->widgetForAction(pAction); pButton && !pAction->isSeparator())
            QCOMPARE(pButton->accessibleName(), pAction->toolTip());
    }
    QVERIFY(m_pWindow->GetAction(Ids::ID_SERVER_START)->isEnabled());
    QVERIFY(!m_pWindow->GetAction(Ids::ID_SERVER_STOP)->isEnabled());
    QVERIFY(m_pWindow->GetAction(Ids::ID_ACCOUNT_WIZARD)->isEnabled());
    QVERIFY(m_pWindow->GetAction(Ids::ID_USER_ACCOUNTS)->isEnabled());

    QStringList menuTitles;
    for (QAction* pMenu : m_pWindow->GetMenuBar()->actions())
        menuTitles << pMenu->text();
    QCOMPARE(menuTitles, QStringList({"&Server", "&View", "&Help"}));
    QStringList serverItems;
    for (QAction* pItem : m_pWindow->GetMenuBar()->actions()[0]->menu()->actions())
        serverItems << (pItem->isSeparator() ? QStringLiteral("|") : pItem->text());
    QCOMPARE(serverItems, QStringList({"&Start", "S&top", "|", "User Account &Wizard...", "&User Accounts...",
                                       "&Advanced Settings...", "|", "E&xit"}));
    QCOMPARE(m_pWindow->GetAction(Ids::ID_ADVANCED_SETTINGS)->text(), QStringLiteral("&Advanced Settings..."));
}

void ViewsTest::CaptionAndStatusBarForAssistiveTools()
{
    QAccessibleInterface* pCaption = QAccessible::queryAccessibleInterface(m_pWindow->GetCaption());
    QCOMPARE(pCaption->role(), QAccessible::ButtonMenu);
    QCOMPARE(pCaption->text(QAccessible::Name), QStringLiteral("Server Log"));
    QVERIFY(pCaption->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    pCaption->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(m_pWindow->GetCaptionMenu()->isVisible());
    m_pWindow->GetCaptionMenu()->hide();

    QAccessibleInterface* pStatus = QAccessible::queryAccessibleInterface(m_pWindow->GetStatusBar());
    QCOMPARE(pStatus->text(QAccessible::Name), QStringLiteral("FTP Server is offline"));
    m_pWindow->OnStart();
    QCOMPARE(pStatus->text(QAccessible::Name), QStringLiteral("FTP Server is online"));
}

void ViewsTest::AboutBoxShowsTheCredits()
{
    // The main menu's About opens the box modally, with the stored name.
    m_pHarness->Settings().WriteValue("AppName", "Harbour FTP");
    QStringList lines;
    QString strTitle;
    QString strAccessible;
    QTimer::singleShot(0, this, [&] {
        auto* pDialog = qobject_cast<CCreditsDialog*>(QApplication::activeModalWidget());
        if (!pDialog)
            return;
        strTitle = pDialog->windowTitle();
        lines = pDialog->GetCredits()->GetCreditLines();
        strAccessible = pDialog->GetCredits()->accessibleName();
        QTest::keyClick(pDialog, Qt::Key_Escape);
    });
    m_pWindow->GetAction(Ids::ID_APP_ABOUT)->trigger();
    QCOMPARE(strTitle, QStringLiteral("FTP Server Aboutbox - Version 1.0 Build 012"));
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines[0], QStringLiteral("A long time ago"));
    QCOMPARE(lines[2], QStringLiteral("in a galaxy far far away"));
    QCOMPARE(lines[4], QStringLiteral("this application was programmed by"));
    QCOMPARE(lines[6], QStringLiteral("Quorix"));
    QCOMPARE(lines[9], QStringLiteral("Harbour FTP"));
    QCOMPARE(lines[10], QStringLiteral("Version 1.12"));
    QCOMPARE(lines[14], QStringLiteral("Quorix Software Solutions"));
    for (int nBlank : {1, 3, 5, 7, 8, 11, 12, 15})
        QVERIFY(lines[nBlank].isEmpty());
    QVERIFY(strAccessible.contains("in a galaxy far far away") && strAccessible.contains("Harbour FTP"));

    // Enter ends it too.
    CCreditsDialog dialog(QStringLiteral("x"));
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void ViewsTest::CreditsScrollUpAndStartAgain()
{
    CCreditsDialog dialog(QStringLiteral("Quorix FTP Server"));
    CCreditsCtrl* pCredits = dialog.GetCredits();
    QVERIFY(pCredits->IsAnimating());
    QVERIFY(pCredits->GetScrollStep() >= CCreditsCtrl::MIN_SCROLL_STEP);
    // Attaching composed one frame: the first line starts just below the
    // bottom edge.
    const int nHeight = pCredits->height();
    QCOMPARE(pCredits->GetScrollPosition(), nHeight - pCredits->GetScrollStep());
    bool bRestarted = false;
    int nPrevious = pCredits->GetScrollPosition();
    for (int nFrame = 0; nFrame < 10000 && !bRestarted; ++nFrame) {
        pCredits->ComposeFrame();
        const int nNow = pCredits->GetScrollPosition();
        if (nNow > nPrevious)
            bRestarted = true;
        else
            QCOMPARE(nNow, nPrevious - pCredits->GetScrollStep());
        nPrevious = nNow;
    }
    QVERIFY(bRestarted);
    QCOMPARE(nPrevious, nHeight - pCredits->GetScrollStep());

    // Something is drawn: stars or text on black.
    const QImage& frame = pCredits->GetBackBuffer();
    bool bLit = false;
    for (int y = 0; y < frame.height() && !bLit; y += 2)
        for (int x = 0; x < frame.width() && !bLit; x += 2)
            bLit = qGray(frame.pixel(x, y)) > 40;
    QVERIFY(bLit);
}

QTEST_MAIN(ViewsTest)
#include "ViewsTest.moc"
