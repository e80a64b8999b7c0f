// Renders the online users and configuration pages to PNG files, as a user
// sees them: pages_screenshots <output folder> [point size]. The online
// users are real connections through the running engine; the context menu
// and the configuration page's message boxes are drawn where they open,
// over the window.
#include "admin/ControlId.h"
#include "shell/ViewBar.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/window/ScreenshotSupport.h"
#include "views/OnlineUsersPage.h"
#include "views/SettingsPage.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

namespace {
// Saves the next message box alone and over the window, then answers it.
class CBoxGrabber : public QObject
{
public:
    // The filter sits on the whole application because the box does not exist yet when the grabber
    // is made. The code that opens the box has to run inside the grabber's scope.
    CBoxGrabber(QWidget& window, QString strName) : m_Window(window), m_strName(std::move(strName))
    {
        qApp->installEventFilter(this);
    }
    ~CBoxGrabber() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        auto* pBox = qobject_cast<QMessageBox*>(pWatched);
        // The first box uses up the grabber. A second one shown during its life would get neither
        // picture nor answer, so each expected box needs a grabber of its own.
        if (!pBox || pEvent->type() != QEvent::Show || m_bDone)
            return false;
        m_bDone = true;
        // At the Show event the box has not been painted yet, so the pictures wait 50 ms. With
        // pBox as context the timer dies with the box, but the lambda also uses this, so the
        // grabber must still live when it fires. Answering comes last because it closes the box
        // that both pictures need.
        QTimer::singleShot(50, pBox, [this, pBox] {
            SavePicture(pBox->grab(), m_strName);
            SavePicture(PictureOver(m_Window, *pBox), m_strName + QStringLiteral("-over-window"));
            AnswerWithFirstButton(pBox);
        });
        return false;
    }

private:
    QWidget& m_Window;
    QString m_strName;
    bool m_bDone = false;
};

void SaveOnlineUsers(CWindowHarness& harness)
{
    CMainDialog& window = harness.Window();
    window.OnStart();
    // Read after OnStart, because the clients need the port the engine is really listening on.
    const uint16_t nPort = harness.Engine().GetListeningPort();
    std::vector<std::unique_ptr<CLineClient>> clients;
    const struct
    {
        const char* szUser;
        const char* szSource;
    } visitors[] = {{"alice", "127.0.0.1"},
                    {"anonymous", "127.0.0.23"},
                    {"bob", "127.0.0.2"},
                    {"carol.with.a.rather.long.name", "127.0.100.200"}};
    for (const auto& visitor : visitors) {
        clients.push_back(ConnectAs(nPort, visitor.szUser, visitor.szSource));
        // A failed connection leaves a null entry in the list, which is why the closing loop
        // further down tests each pointer.
        if (!clients.back())
            std::fprintf(stderr, "could not connect as %s\n", visitor.szUser);
    }
    COnlineUsersPage* pPage = window.GetOnlineUsersPage();
    QTreeWidget* pList = pPage->GetList();
    WaitUntil([&] { return pList->topLevelItemCount() == static_cast<int>(std::size(visitors)); });

    ShowViewFromBar(window, VIEW_ONLINE_USERS);
    SavePicture(window.grab(), QStringLiteral("online-users"));

    // Two rows selected, the focus elsewhere: the selection stays visible.
    pList->topLevelItem(0)->setSelected(true);
    // Row 1 between them stays unselected, so the picture shows both states side by side.
    pList->topLevelItem(2)->setSelected(true);
    window.GetViewBar()->setFocus();
    Settle();
    SavePicture(window.grab(), QStringLiteral("online-users-selected"));

    QMenu* pMenu = pPage->GetContextMenu();
    const QRect rcRow = pList->visualItemRect(pList->topLevelItem(2));
    // visualItemRect answers in the viewport's coordinates, so the point is mapped from the
    // viewport and not from the list, whose header and frame would shift it.
    pPage->ShowContextMenu(pList->viewport()->mapToGlobal(rcRow.center()));
    Settle();
    SavePicture(pMenu->grab(), QStringLiteral("online-users-menu"));
    SavePicture(PictureOver(window, *pMenu), QStringLiteral("online-users-menu-over-window"));
    pMenu->hide();

    const QSize sizeBefore = window.size();
    window.resize(1100, 500);
    Settle();
    SavePicture(window.grab(), QStringLiteral("online-users-wide"));
    // SaveConfiguration goes on with the same window, so its first pictures depend on the old size
    // being back.
    window.resize(sizeBefore);
    Settle();
    for (auto& pClient : clients) {
        if (pClient)
            pClient->Close();
    }
    WaitUntil([&] { return pList->topLevelItemCount() == 0; });
}

void SaveConfiguration(CWindowHarness& harness)
{
    CMainDialog& window = harness.Window();
    ShowViewFromBar(window, VIEW_CONFIGURATION);
    CSettingsPage* pPage = window.GetSettingsPage();
    SavePicture(window.grab(), QStringLiteral("configuration"));

    auto* pPort = pPage->findChild<QLineEdit*>(ControlName(Ids::IDC_PORT));
    const QString strPort = pPort->text();
    // An empty port cannot be read as a number, which makes Apply open the integer prompt.
    pPort->clear();
    {
        CBoxGrabber grabber(window, QStringLiteral("configuration-integer-prompt"));
        pPage->findChild<QPushButton*>(ControlName(Ids::IDC_APPLY))->click();
    }
    Settle();
    SavePicture(window.grab(), QStringLiteral("configuration-after-prompt"));
    // Puts the port back, so that the later pictures do not show the emptied field.
    pPort->setText(strPort);
    {
        // Offscreen, no program shows files.
        CBoxGrabber grabber(window, QStringLiteral("configuration-view-log-error"));
        pPage->findChild<QPushButton*>(ControlName(Ids::IDC_VIEW_LOG))->click();
    }
    window.resize(1100, 720);
    Settle();
    SavePicture(window.grab(), QStringLiteral("configuration-large"));
}
} // namespace

int main(int argc, char** argv)
{
    // The window is shown and settled before the first picture. Both functions share this one
    // harness, so what the first leaves behind is what the second starts from.
    return RunScreenshotProgram(argc, argv, "pages_screenshots", [] {
        CWindowHarness harness;
        harness.Start();
        harness.Window().show();
        Settle();
        SaveOnlineUsers(harness);
        SaveConfiguration(harness);
        harness.Shutdown();
    });
}
