#pragma once
#include <QStatusBar>

#include <cstdint>

class QLabel;

// The main window's status bar: the server state, the byte totals received
// and sent in kilobyte text, and two lamps (green: online, red: offline;
// grey when off). Both lamps are grey until the server is first started or
// stopped.
class CServerStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit CServerStatusBar(QWidget* pParent = nullptr);

    // The server's state: its message, and its lamp on with the other off.
    void ShowServerState(bool bOnline);
    void SetBytesReceived(uint64_t nTotal);
    void SetBytesSent(uint64_t nTotal);

    QString GetMessage() const;
    QString GetReceivedText() const;
    QString GetSentText() const;
    bool IsOnlineLampOn() const { return m_bOnlineLamp; }
    bool IsOfflineLampOn() const { return m_bOfflineLamp; }

private:
    QLabel* AddPane(int nId, const char* szInitialText);
    QLabel* AddLamp(int nId, const char* szName);
    void SetLamp(QLabel* pLamp, bool bOn, const char* szOnIcon);

    QLabel* m_pMessage;
    QLabel* m_pReceived;
    QLabel* m_pSent;
    QLabel* m_pOnlineLamp;
    QLabel* m_pOfflineLamp;
    bool m_bOnlineLamp = false;
    bool m_bOfflineLamp = false;
};
