#include "views/CountersPage.h"

#include "admin/ControlId.h"
#include "admin/ListColumns.h"
#include "views/PageLayout.h"
#include "views/ViewTexts.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace
{
constexpr SAnchor COUNTERS_ANCHORS[] = {{IDC_COUNTERS_LIST, ANCHOR_STRETCH_H | ANCHOR_STRETCH_V}};
} // namespace

CCountersPage::CCountersPage(QWidget* pParent) : CResizableDialog(IDD_COUNTERS_PAGE, pParent)
{
    MakeChildPage(this, ViewText::STATISTICS);

    m_pList = WithControlId(new QTreeWidget(this), IDC_COUNTERS_LIST);
    m_pList->setAccessibleName(QString::fromUtf8(ViewText::STATISTICS));
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({QString::fromUtf8(ViewText::COLUMN_STATISTIC), QString::fromUtf8(ViewText::COLUMN_VALUE)});
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->header()->setSectionsMovable(false);
    m_pList->setGeometry(rect());

    for (const char* szRow : ViewText::COUNTER_ROWS)
        new QTreeWidgetItem(m_pList, {QString::fromUtf8(szRow), QString::fromUtf8(ViewText::COUNTER_INITIAL)});
    // Once, at creation: later reports do not refit, and the last column
    // takes the rest of the width.
    FitColumnsToContents(m_pList);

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
