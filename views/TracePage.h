#pragma once
#include <QEvent>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <deque>
#include <mutex>
#include <string>
#include <utility>

class CColorListBox;
class QMenu;

inline constexpr int IDD_TRACE_PAGE = 205;
inline constexpr int IDC_TRACE_LIST = 1000;
inline constexpr int IDR_TRACE_MENU = 151;
inline constexpr int ID_TRACE_CLEAR = 32787;

// The "Server Log" view: the live trace of the server, one coloured line per
// trace event, whether the page is shown or not.
//
// Lines come from many threads and the list belongs to the GUI thread, so
// AddTraceLine only queues the line under the page's lock and, when no
// notification is on its way yet, posts one. The GUI thread then moves every
// pending line into the list in one go: a flood of lines costs one update of
// the list per turn of the event loop, not one per line, and the window
// keeps painting.
class CTracePage : public QWidget
{
    Q_OBJECT
public:
    explicit CTracePage(QWidget* pParent = nullptr);
    ~CTracePage() override;

    // The list keeps the most recent lines only: a server that runs for
    // weeks would otherwise fill the memory with its trace (the trace file
    // keeps everything). Older lines are dropped as new ones arrive.
    static constexpr int MAX_LINES = 100000;

    // Queues one line for display; any thread, never waits for the GUI. The
    // text is shown as it is ("%s" in it is just text).
    void AddTraceLine(int nType, const std::string& strText);
    void AddTraceLine(int nType, const QString& strText);

    // The text colour of a trace type.
    static QRgb ColourOfType(int nType);

    // The "&Clear" command: empties the list. Lines still pending are shown
    // afterwards as usual.
    void OnClear();

    CColorListBox* GetList() const { return m_pList; }
    QMenu* GetContextMenu() const { return m_pContextMenu; }

protected:
    bool event(QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    // A line as the list shows it: its text and its type's colour.
    using SLine = std::pair<QString, QRgb>;

    void ShowPendingLines();
    void OnContextMenu(const QPoint& ptList);

    CColorListBox* m_pList;
    QMenu* m_pContextMenu;

    std::mutex m_QueueLock; // guards the two members below
    std::deque<SLine> m_PendingQueue;
    bool m_bNotifyPosted = false;
};
