#include "shell/SignalWatcher.h"

#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

CSignalWatcher::CSignalWatcher(QObject* pParent) : QObject(pParent), m_hPipe(WatchTerminationSignals())
{
    if (m_hPipe < 0)
        return;
    m_pNotifier = new QSocketNotifier(m_hPipe, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] {
        if (TakeTerminationSignals(m_hPipe))
            emit TerminationRequested();
    });
}
