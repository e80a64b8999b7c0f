#include "admin/ListColumns.h"

#include <QTreeWidget>

void FitColumnsToContents(QTreeWidget* pList)
{
    pList->setUpdatesEnabled(false);
    // resizeColumnToContents takes the larger of the contents and the header.
    for (int nColumn = 0; nColumn < pList->columnCount(); ++nColumn) {
        pList->resizeColumnToContents(nColumn);
        if (pList->columnWidth(nColumn) < MIN_LIST_COLUMN_WIDTH)
            pList->setColumnWidth(nColumn, MIN_LIST_COLUMN_WIDTH);
    }
    pList->setUpdatesEnabled(true);
}
