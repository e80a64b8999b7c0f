#pragma once
// What the page tests share: message boxes seen and answered, and a client
// that names a user.
#include "tests/admin/ModalDriver.h"
#include "tests/support/LineClient.h"
#include "tests/window/WindowHarness.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

// Every message box shown while it lives: what it said, answered at once
// with its first button, so no test hangs on one.
class CMessageRecorder : public QObject
{
public:
    struct SMessage
    {
        QString m_strCaption;
        QString m_strText;
        QMessageBox::Icon m_nIcon = QMessageBox::NoIcon;
        Qt::TextFormat m_nFormat = Qt::AutoText;
    };

    CMessageRecorder() { qApp->installEventFilter(this); }
    ~CMessageRecorder() override { qApp->removeEventFilter(this); }

    std::vector<SMessage> m_Messages;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        auto* pBox = qobject_cast<QMessageBox*>(pWatched);
        if (pBox && pEvent->type() == QEvent::Show) {
            m_Messages.push_back({pBox->windowTitle(), pBox->text(), pBox->icon(), pBox->textFormat()});
            QTimer::singleShot(0, pBox, [pBox] { AnswerWithFirstButton(pBox); });
        }
        return false;
    }
};

// Counts how often a window of the type is shown.
template <typename TWidget> class CShowCounter : public QObject
{
public:
    CShowCounter() { qApp->installEventFilter(this); }
    ~CShowCounter() override { qApp->removeEventFilter(this); }
    int m_nShown = 0;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show && qobject_cast<TWidget*>(pWatched))
            ++m_nShown;
        return false;
    }
};

// A control connection that has had its greeting and, unless the name is
// empty, sent USER with that name.
inline std::unique_ptr<CLineClient> ConnectAs(uint16_t nPort, const std::string& strUser,
                                              const std::string& strSource = "")
{
    auto pClient = std::make_unique<CLineClient>();
    if (!pClient->Connect(nPort, "127.0.0.1", strSource) || !pClient->ReadReply())
        return nullptr;
    if (!strUser.empty() && !pClient->Command("USER " + strUser))
        return nullptr;
    return pClient;
}
