#include "views/TracePage.h"

#include "admin/ControlId.h"
#include "admin/UiText.h"
#include "engine/EngineTypes.h"
#include "views/ColorListBox.h"
#include "views/ViewTexts.h"

#include <QCoreApplication>
#include <QMenu>
#include <QResizeEvent>

#include <utility>
#include <vector>

namespace {
const QEvent::Type TRACE_NOTIFY_EVENT = static_cast<QEvent::Type>(QEvent::User + 203);

// One turn of the event loop shows at most this many lines, so that a huge
// backlog is worked off between paints instead of in one long stall.
constexpr size_t MAX_LINES_PER_TURN = 20000;
} // namespace

CTracePage::CTracePage(QWidget* pParent) : QWidget(pParent)
{
    m_pList = WithControlId(new CColorListBox(this), IDC_TRACE_LIST);
    m_pList->setAccessibleName(UiText(ViewText::SERVER_LOG));
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CTracePage::OnContextMenu);

    m_pContextMenu = WithControlId(new QMenu(this), IDR_TRACE_MENU);
    m_pContextMenu->setAccessibleName(UiText(ViewText::SERVER_LOG));
    QAction* pClear = m_pContextMenu->addAction(UiText(ViewText::TRACE_CLEAR));
    pClear->setObjectName(ControlName(ID_TRACE_CLEAR));
    connect(pClear, &QAction::triggered, this, &CTracePage::OnClear);
}

// Records still queued go with the deque; a notification still posted goes
// with the object.
CTracePage::~CTracePage() = default;

QRgb CTracePage::ColourOfType(int nType)
{
    switch (nType) {
    case TRACE_COMMAND:
        return qRgb(0, 130, 0);
    case TRACE_REPLY:
        return qRgb(0, 0, 255);
    case TRACE_ERROR:
        return qRgb(255, 0, 0);
    default:
        return qRgb(0, 0, 0);
    }
}

void CTracePage::AddTraceLine(int nType, const std::string& strText)
{
    AddTraceLine(nType, QString::fromStdString(strText));
}

void CTracePage::AddTraceLine(int nType, const QString& strText)
{
    bool bPost = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_PendingQueue.emplace_back(strText, ColourOfType(nType));
        // Lines beyond the list's cap would be dropped the moment they were
        // shown; dropping them here keeps a stalled GUI from piling up more.
        if (m_PendingQueue.size() > static_cast<size_t>(MAX_LINES))
            m_PendingQueue.pop_front();
        bPost = !std::exchange(m_bNotifyPosted, true);
    }
    if (bPost)
        QCoreApplication::postEvent(this, new QEvent(TRACE_NOTIFY_EVENT));
}

bool CTracePage::event(QEvent* pEvent)
{
    if (pEvent->type() == TRACE_NOTIFY_EVENT) {
        ShowPendingLines();
        return true;
    }
    return QWidget::event(pEvent);
}

void CTracePage::ShowPendingLines()
{
    std::vector<SLine> lines;
    bool bMoreLeft = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        const size_t nTake = std::min(m_PendingQueue.size(), MAX_LINES_PER_TURN);
        lines.reserve(nTake);
        for (size_t n = 0; n < nTake; ++n) {
            lines.push_back(std::move(m_PendingQueue.front()));
            m_PendingQueue.pop_front();
        }
        bMoreLeft = !m_PendingQueue.empty();
        m_bNotifyPosted = bMoreLeft;
    }
    if (bMoreLeft)
        QCoreApplication::postEvent(this, new QEvent(TRACE_NOTIFY_EVENT));
    if (lines.empty())
        return;

    m_pList->AddColoredStrings(lines);
    const int nExcess = m_pList->GetCount() - MAX_LINES;
    if (nExcess > 0)
        m_pList->RemoveOldest(nExcess);
}

void CTracePage::OnClear()
{
    m_pList->ResetContent();
}

void CTracePage::OnContextMenu(const QPoint& ptList)
{
    m_pContextMenu->popup(m_pList->viewport()->mapToGlobal(ptList));
}

void CTracePage::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    m_pList->setGeometry(0, 0, pEvent->size().width(), pEvent->size().height());
}
