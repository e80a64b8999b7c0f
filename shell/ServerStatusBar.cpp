#include "shell/ServerStatusBar.h"

#include "admin/ControlId.h"
#include "admin/UiText.h"
#include "resources/Resources.h"
#include "shell/CommandIds.h"
#include "shell/ShellTexts.h"
#include "views/Kilobytes.h"

#include <QLabel>

namespace {
constexpr int LAMP_SIZE = 16;
constexpr int LAMP_PANE_WIDTH = LAMP_SIZE + 4;
const char LAMP_GREEN[] = "lamp-green.svg";
const char LAMP_RED[] = "lamp-red.svg";
const char LAMP_GREY[] = "lamp-grey.svg";
} // namespace

CServerStatusBar::CServerStatusBar(QWidget* pParent) : QStatusBar(pParent)
{
    setObjectName(ControlName(AFX_IDW_STATUS_BAR));
    setSizeGripEnabled(false);

    // Pane 0: the message pane takes all free width.
    m_pMessage = WithControlId(new QLabel(UiText(ShellText::SERVER_OFFLINE), this), 0);
    m_pMessage->setContentsMargins(4, 0, 4, 0);
    setAccessibleName(m_pMessage->text());
    addWidget(m_pMessage, 1);
    m_pReceived = AddPane(ID_INDICATOR_RECEIVED, ShellText::INITIAL_RECEIVED);
    m_pSent = AddPane(ID_INDICATOR_SENT, ShellText::INITIAL_SENT);
    m_pOnlineLamp = AddLamp(ID_INDICATOR_ONLINE, ShellText::LAMP_ONLINE);
    m_pOfflineLamp = AddLamp(ID_INDICATOR_OFFLINE, ShellText::LAMP_OFFLINE);
    SetLamp(m_pOnlineLamp, false, LAMP_GREEN);
    SetLamp(m_pOfflineLamp, false, LAMP_RED);
}

QLabel* CServerStatusBar::AddPane(int nId, const char* szInitialText)
{
    auto* pPane = WithControlId(new QLabel(UiText(szInitialText), this), nId);
    pPane->setContentsMargins(6, 0, 6, 0);
    addPermanentWidget(pPane);
    return pPane;
}

QLabel* CServerStatusBar::AddLamp(int nId, const char* szName)
{
    auto* pLamp = WithControlId(new QLabel(this), nId);
    pLamp->setAccessibleName(UiText(szName));
    pLamp->setFixedWidth(LAMP_PANE_WIDTH);
    pLamp->setAlignment(Qt::AlignCenter);
    addPermanentWidget(pLamp);
    return pLamp;
}

void CServerStatusBar::SetLamp(QLabel* pLamp, bool bOn, const char* szOnIcon)
{
    const QIcon icon = LoadIcon(QString::fromLatin1(bOn ? szOnIcon : LAMP_GREY));
    pLamp->setPixmap(icon.pixmap(LAMP_SIZE, LAMP_SIZE));
    pLamp->setAccessibleDescription(UiText(bOn ? ShellText::LAMP_ON : ShellText::LAMP_OFF));
    pLamp->repaint();
}

void CServerStatusBar::ShowServerState(bool bOnline)
{
    const QString strMessage = UiText(bOnline ? ShellText::SERVER_ONLINE : ShellText::SERVER_OFFLINE);
    m_pMessage->setText(strMessage);
    // A screen reader names the bar by the server's state.
    setAccessibleName(strMessage);
    m_bOnlineLamp = bOnline;
    m_bOfflineLamp = !bOnline;
    SetLamp(m_pOnlineLamp, bOnline, LAMP_GREEN);
    SetLamp(m_pOfflineLamp, !bOnline, LAMP_RED);
}

void CServerStatusBar::SetBytesReceived(uint64_t nTotal)
{
    m_pReceived->setText(UiText(ShellText::BYTES_RECEIVED).arg(FormatKilobytes(nTotal)));
}

void CServerStatusBar::SetBytesSent(uint64_t nTotal)
{
    m_pSent->setText(UiText(ShellText::BYTES_SENT).arg(FormatKilobytes(nTotal)));
}

QString CServerStatusBar::GetMessage() const
{
    return m_pMessage->text();
}

QString CServerStatusBar::GetReceivedText() const
{
    return m_pReceived->text();
}

QString CServerStatusBar::GetSentText() const
{
    return m_pSent->text();
}
