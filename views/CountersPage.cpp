#include "views/CountersPage.h"

#include "admin/ControlId.h"
#include "admin/ListColumns.h"
#include "admin/UiText.h"
#include "views/PageLayout.h"
#include "views/ThroughputChart.h"
#include "views/ViewTexts.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {
// The table keeps its distances to the page's right and bottom edges; the
// chart below it follows the bottom edge and the width.
constexpr SAnchor COUNTERS_ANCHORS[] = {
    {IDC_COUNTERS_LIST, ANCHOR_STRETCH_H | ANCHOR_STRETCH_V},
    {IDC_THROUGHPUT_CHART, ANCHOR_STRETCH_H | ANCHOR_MOVE_V},
};
constexpr int CHART_GAP = 6;

// Tall enough for the heading and every row, without a scroll bar.
int FittingListHeight(const QTreeWidget* pList)
{
    return pList->header()->sizeHint().height() + CCountersPage::ROW_COUNT * pList->sizeHintForRow(0) +
           2 * pList->frameWidth() + 2;
}
} // namespace

CCountersPage::CCountersPage(QWidget* pParent) : CResizableDialog(IDD_COUNTERS_PAGE, pParent)
{
    MakeChildPage(this, ViewText::STATISTICS);

    m_pList = WithControlId(new QTreeWidget(this), IDC_COUNTERS_LIST);
    m_pList->setAccessibleName(UiText(ViewText::STATISTICS));
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({UiText(ViewText::COLUMN_STATISTIC), UiText(ViewText::COLUMN_VALUE)});
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->header()->setSectionsMovable(false);
    for (const char* szRow : ViewText::COUNTER_ROWS)
        new QTreeWidgetItem(m_pList, {UiText(szRow), UiText(ViewText::COUNTER_INITIAL)});
    // Once, at creation: later reports do not refit, and the last column
    // takes the rest of the width.
    FitColumnsToContents(m_pList);

    const int nListHeight = FittingListHeight(m_pList);
    m_pList->setGeometry(0, 0, width(), nListHeight);
    m_pChart = new CThroughputChart(this);
    m_pChart->setGeometry(0, nListHeight + CHART_GAP, width(), height() - nListHeight - CHART_GAP);

    InitResizing(false, false);
}

std::span<const SAnchor> CCountersPage::GetAnchorTable() const
{
    return COUNTERS_ANCHORS;
}

void CCountersPage::SetCounter(int nRow, int64_t nValue)
{
    if (nRow >= 0 && nRow < ROW_KILOBYTES_RECEIVED)
        SetCounterText(nRow, QString::number(nValue));
}

void CCountersPage::SetCounterText(int nRow, const QString& strText)
{
    if (QTreeWidgetItem* pItem = m_pList->topLevelItem(nRow))
        pItem->setText(1, strText);
}

QString CCountersPage::GetCounterText(int nRow) const
{
    const QTreeWidgetItem* pItem = m_pList->topLevelItem(nRow);
    return pItem ? pItem->text(1) : QString();
}
