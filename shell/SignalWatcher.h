#pragma once
#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a signal on the GUI thread, so that the
// program ends the way "Shutdown Server" ends it.
class CSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit CSignalWatcher(QObject* pParent = nullptr);

signals:
    void TerminationRequested();

private:
    int m_hPipe;
    QSocketNotifier* m_pNotifier = nullptr;
};
