// Renders every page, menu and dialog of the window to PNG files, so that
// anyone can look at them: window_screenshots <output folder> [point size].
// A point size renders them with a font of that size (desktops differ:
// 9 to 11 points are common).
#include "resources/Resources.h"
#include "shell/ServerStatusBar.h"
#include "shell/TrayIcon.h"
#include "shell/ViewBar.h"
#include "shell/ViewCaption.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LineClient.h"
#include "tests/window/AdvancedSettingsScreenshots.h"
#include "tests/window/ScreenshotSupport.h"
#include "tests/window/WindowHarness.h"
#include "views/CountersPage.h"
#include "views/CreditsCtrl.h"
#include "views/CreditsDialog.h"
#include "views/OnlineUsersPage.h"
#include "views/ThroughputChart.h"
#include "views/TracePage.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <thread>

namespace {
void SaveMenu(QMenu* pMenu, const char* szName)
{
    pMenu->popup(QPoint(100, 100));
    Settle();
    SavePicture(pMenu->grab(), szName);
    pMenu->hide();
}

// Every icon at the sizes the window uses, on white and on the view bar's
// blue.
void SaveIconSheet()
{
    const QStringList names = {"app.svg",        "view-log.svg",      "view-users.svg", "view-config.svg",
                               "view-stats.svg", "view-security.svg", "cmd-start.svg",  "cmd-stop.svg",
                               "cmd-wizard.svg", "cmd-accounts.svg",  "cmd-about.svg",  "cmd-kick.svg",
                               "cmd-block.svg",  "lamp-green.svg",    "lamp-red.svg",   "lamp-grey.svg"};
    const int sizes[] = {16, 24, 32};
    const int nCell = 40;
    QPixmap sheet(nCell * 6, nCell * static_cast<int>(names.size()));
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int nRow = 0; nRow < names.size(); ++nRow) {
        const QIcon icon = LoadIcon(names[nRow]);
        for (int nSize = 0; nSize < 3; ++nSize) {
            for (int nBack = 0; nBack < 2; ++nBack) {
                const QRect rcCell((nBack * 3 + nSize) * nCell, nRow * nCell, nCell, nCell);
                if (nBack == 1)
                    painter.fillRect(rcCell, QColor(140, 176, 242));
                const int nPixels = sizes[nSize];
                painter.drawPixmap(rcCell.x() + (nCell - nPixels) / 2, rcCell.y() + (nCell - nPixels) / 2,
                                   icon.pixmap(nPixels, nPixels));
            }
        }
    }
    painter.end();
    SavePicture(sheet, "icons");
}

void SaveCaptionStates(CMainDialog& window)
{
    CViewCaption* pCaption = window.GetCaption();
    const QPoint ptInside = pCaption->GetHotRect().center();
    QMouseEvent move(QEvent::MouseMove, ptInside, pCaption->mapToGlobal(ptInside), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(pCaption, &move);
    SavePicture(pCaption->grab(), "caption-hot");
    QMouseEvent press(QEvent::MouseButtonPress, ptInside, pCaption->mapToGlobal(ptInside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pCaption, &press);
    SavePicture(pCaption->grab(), "caption-pressed");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(pCaption, &leave);
}

void FillWithTraffic(CWindowHarness& harness)
{
    CMainDialog& window = harness.Window();
    window.OnStart();
    CLineClient client;
    if (client.Connect(harness.Engine().GetListeningPort())) {
        client.ReadReply();
        client.Command("USER anonymous");
        client.Command("PASS secret");
        client.Command("SYST");
        client.Command("QUIT");
    }
    window.GetTracePage()->AddTraceLine(3, std::string("An error line, shown in red"));
    window.GetTracePage()->AddTraceLine(7, std::string("A line of an unknown type, shown in black: %s %d"));
    WaitUntil([&] { return window.GetTracePage()->GetList() != nullptr; }, 200);
    Settle();

    COnlineUsersPage* pUsers = window.GetOnlineUsersPage();
    pUsers->AddOrUpdateUser(4711, "alice", "127.0.0.1");
    pUsers->AddOrUpdateUser(4712, "bob", "127.0.0.2");
    pUsers->AddOrUpdateUser(4713, "anonymous", "192.168.100.200");

    CCountersPage* pCounters = window.GetCountersPage();
    const int64_t values[] = {1234, 3, 56, 7, 1, 0};
    for (int nRow = 0; nRow < 6; ++nRow)
        pCounters->SetCounter(nRow, values[nRow]);
    window.OnBytesReceived(1025);
    window.OnBytesSent(4294967295ull);
    Settle();
}
// The statistics page while two real downloads run, each held by the
// server's own cap per connection (a client's own limit lets the server
// fill the socket buffers in bursts and then wait, which draws spikes):
// one from the start, a second joining after a few seconds.
void RenderChartDuringTransfers(CWindowHarness& harness)
{
    CMainDialog& window = harness.Window();
    if (!ProgramAvailable("curl") || !harness.AddAccount("chart", harness.Folder() / "chart"))
        return;
    constexpr int CAP_KBPS = 2048;
    harness.Folder().WriteFile("chart/first.bin", std::string(size_t{30} * 1024 * 1024, 'a'));
    harness.Folder().WriteFile("chart/second.bin", std::string(size_t{18} * 1024 * 1024, 'b'));
    harness.Settings().WriteValue("MaxDownloadKBps", CAP_KBPS);
    window.ApplyAdvancedSettings();
    const std::string strBase = "ftp://chart:any@127.0.0.1:" + std::to_string(harness.Engine().GetListeningPort());
    auto download = [&](const std::string& strFile) {
        return std::thread([=, &harness] {
            RunProcess({"curl", "--silent", "--max-time", "30", "--output", harness.Folder() / ("copy-" + strFile),
                        strBase + "/" + strFile},
                       std::chrono::seconds(40));
        });
    };
    ShowViewFromBar(window, VIEW_STATISTICS);
    std::thread first = download("first.bin");
    WaitUntil([] { return false; }, 5000);
    std::thread second = download("second.bin");
    WaitUntil([] { return false; }, 7000);
    SavePicture(window.grab(), "main-statistics-transfer");
    first.join();
    second.join();
    harness.Settings().WriteValue("MaxDownloadKBps", 0);
    window.ApplyAdvancedSettings();

    // Ten minutes of made-up traffic, to see the whole width drawn.
    CCountersPage page;
    page.resize(window.GetCountersPage()->size());
    CThroughputChart* pChart = page.GetChart();
    uint64_t nReceived = 0;
    uint64_t nSent = 0;
    for (int nSecond = 0; nSecond <= CThroughputChart::SAMPLE_COUNT; ++nSecond) {
        const int nConnections = nSecond / 40 % 6;
        nSent += static_cast<uint64_t>(nConnections) * (700 + nSecond % 17 * 40) * 1024;
        nReceived += static_cast<uint64_t>(nSecond % 120 < 30 ? 2500 * 1024 : 20 * 1024);
        pChart->AddTotals(nReceived, nSent, nConnections, 1000);
    }
    page.show();
    Settle();
    SavePicture(page.grab(), "statistics-ten-minutes");
}

// Every page, menu and dialog of the window, with some traffic.
void RenderWindow(CWindowHarness& harness)
{
    CMainDialog& window = harness.Window();
    window.show();
    Settle();
    SavePicture(window.grab(), "main-offline");

    FillWithTraffic(harness);
    const char* const viewNames[] = {"main-trace", "main-online-users", "main-configuration", "main-statistics",
                                     "main-security"};
    for (int nView = 0; nView < VIEW_COUNT; ++nView) {
        ShowViewFromBar(window, nView);
        SavePicture(window.grab(), viewNames[nView]);
    }
    RenderChartDuringTransfers(harness);

    ShowViewFromBar(window, VIEW_CONFIGURATION);
    window.resize(1100, 720);
    Settle();
    SavePicture(window.grab(), "main-configuration-large");
    ShowViewFromBar(window, VIEW_TRACE);
    SavePicture(window.grab(), "main-trace-large");
    window.resize(window.minimumSize());
    Settle();
    SavePicture(window.grab(), "main-trace-smallest");

    const QList<QAction*> menus = window.GetMenuBar()->actions();
    const char* const menuNames[] = {"menu-server", "menu-view", "menu-help"};
    for (int nMenu = 0; nMenu < menus.size() && nMenu < 3; ++nMenu)
        SaveMenu(menus[nMenu]->menu(), menuNames[nMenu]);
    SaveMenu(window.GetCaptionMenu(), "menu-caption");
    SaveMenu(window.GetTracePage()->GetContextMenu(), "menu-trace");
    SaveMenu(harness.App().GetTrayIcon()->GetMenu(), "menu-tray");
    SaveCaptionStates(window);
    SavePicture(window.GetStatusBar()->grab(), "status-bar-online");

    {
        CCreditsDialog about(QStringLiteral("Quorix FTP Server"), &window);
        about.show();
        Settle();
        for (int nFrame = 0; nFrame < 60; ++nFrame)
            about.GetCredits()->ComposeFrame();
        about.GetCredits()->update();
        Settle();
        SavePicture(about.grab(), "about-early");
        for (int nFrame = 0; nFrame < 100; ++nFrame)
            about.GetCredits()->ComposeFrame();
        about.GetCredits()->update();
        Settle();
        SavePicture(about.grab(), "about-later");
    }

    RenderAdvancedSettings(harness);
    SaveIconSheet();
}
} // namespace

int main(int argc, char** argv)
{
    return RunScreenshotProgram(argc, argv, "window_screenshots", [] {
        CWindowHarness harness;
        harness.Start();
        RenderWindow(harness);
        harness.Shutdown();
    });
}
