#include "shell/ViewBar.h"

#include <QKeyEvent>

#include <algorithm>

namespace {
const QColor VIEW_BAR_BACKGROUND(140, 176, 242);
} // namespace

CViewBar::CViewBar(QWidget* pParent) : QListWidget(pParent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setIconSize(QSize(ICON_SIZE, ICON_SIZE));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setWordWrap(true);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, VIEW_BAR_BACKGROUND);
    palette.setColor(QPalette::Text, Qt::white);
    setPalette(palette);

    connect(this, &QListWidget::clicked, this, [this] {
        const int nView = GetSelectedView();
        if (nView >= 0)
            emit ViewRequested(nView);
    });
}

void CViewBar::AddView(const QIcon& icon, const QString& strText)
{
    auto* pItem = new QListWidgetItem(icon, strText, this);
    pItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    pItem->setToolTip(strText);
    UpdateGrid();
}

int CViewBar::GetSelectedView() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void CViewBar::keyPressEvent(QKeyEvent* pEvent)
{
    const int nSelected = GetSelectedView();
    const int nLast = count() - 1;
    int nTarget = -1;
    switch (pEvent->key()) {
    case Qt::Key_Down:
        // Down on the last item and Up on the first do nothing.
        nTarget = nSelected < nLast ? nSelected + 1 : -1;
        break;
    case Qt::Key_Up:
        nTarget = nSelected > 0 ? nSelected - 1 : -1;
        break;
    // Home and End jump as Page Up and Page Down do, so that no key moves
    // the selection without showing its view.
    case Qt::Key_PageDown:
    case Qt::Key_End:
        nTarget = nLast;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        nTarget = 0;
        break;
    default:
        QListWidget::keyPressEvent(pEvent);
        return;
    }
    pEvent->accept();
    if (nSelected < 0 || nTarget < 0)
        return;
    setCurrentRow(nTarget);
    emit ViewRequested(nTarget);
}

void CViewBar::resizeEvent(QResizeEvent* pEvent)
{
    QListWidget::resizeEvent(pEvent);
    UpdateGrid();
}

// One item per row, as wide as the bar, so that a name is not cut to the
// icon's width.
void CViewBar::UpdateGrid()
{
    const int nWidth = width() - 2 * frameWidth();
    // Room for the icon and one line of text, also with a large font.
    const int nHeight = std::max(ITEM_HEIGHT, ICON_SIZE + fontMetrics().lineSpacing() + 16);
    setGridSize(QSize(nWidth, nHeight));
    for (int nRow = 0; nRow < count(); ++nRow)
        item(nRow)->setSizeHint(QSize(nWidth - 4, nHeight - 4));
}
