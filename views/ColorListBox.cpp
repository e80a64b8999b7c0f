#include "views/ColorListBox.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {
// Draws an entry the way the list promises: highlight colours when selected,
// grey when disabled, the entry's own colour otherwise; one line, vertically
// centred, cut at the right edge.
class CColorLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool bSelected = option.state & QStyle::State_Selected;
        const bool bEnabled = option.state & QStyle::State_Enabled;
        const QPalette::ColorGroup group = bEnabled ? QPalette::Normal : QPalette::Disabled;
        pPainter->save();
        if (bSelected)
            pPainter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        QColor colour;
        if (bSelected)
            colour = option.palette.color(group, QPalette::HighlightedText);
        else if (!bEnabled)
            colour = option.palette.color(QPalette::Disabled, QPalette::Text);
        else
            colour = QColor::fromRgb(index.data(Qt::ForegroundRole).value<QRgb>());
        pPainter->setPen(colour);
        pPainter->setFont(option.font);
        const QRect rcText = option.rect.adjusted(2, 0, 0, 0);
        pPainter->drawText(rcText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                           index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(group, bSelected ? QPalette::Highlight : QPalette::Base);
            if (const QWidget* pWidget = option.widget)
                pWidget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, pPainter, pWidget);
        }
        pPainter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // One height for every entry: the font's line plus a little air.
        return QSize(0, option.fontMetrics.height() + 2);
    }
};
} // namespace

int CColorLineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_Lines.size());
}

QVariant CColorLineModel::data(const QModelIndex& index, int nRole) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_Lines.size()))
        return {};
    const auto& line = m_Lines[static_cast<size_t>(index.row())];
    if (nRole == Qt::DisplayRole || nRole == Qt::AccessibleTextRole)
        return line.first;
    if (nRole == Qt::ForegroundRole)
        return QVariant::fromValue(line.second);
    return {};
}

void CColorLineModel::Append(std::span<const std::pair<QString, QRgb>> lines)
{
    if (lines.empty())
        return;
    const int nFirst = static_cast<int>(m_Lines.size());
    beginInsertRows(QModelIndex(), nFirst, nFirst + static_cast<int>(lines.size()) - 1);
    m_Lines.insert(m_Lines.end(), lines.begin(), lines.end());
    endInsertRows();
}

void CColorLineModel::RemoveFirst(int nCount)
{
    nCount = std::min(nCount, static_cast<int>(m_Lines.size()));
    if (nCount <= 0)
        return;
    beginRemoveRows(QModelIndex(), 0, nCount - 1);
    m_Lines.erase(m_Lines.begin(), m_Lines.begin() + nCount);
    endRemoveRows();
}

void CColorLineModel::Clear()
{
    beginResetModel();
    m_Lines.clear();
    endResetModel();
}

CColorListBox::CColorListBox(QWidget* pParent) : QListView(pParent)
{
    setModel(&m_Model);
    setItemDelegate(new CColorLineDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CColorListBox::AddColoredStrings(std::span<const std::pair<QString, QRgb>> lines)
{
    m_Model.Append(lines);
}

void CColorListBox::RemoveOldest(int nCount)
{
    QScrollBar* pBar = verticalScrollBar();
    const int nValue = pBar->value();
    // A current line among the dropped ones moves to the first line left,
    // and the view would scroll there to show it (at once, or when next
    // shown): the user's place would jump to the top.
    const bool bAutoScroll = hasAutoScroll();
    setAutoScroll(false);
    m_Model.RemoveFirst(nCount);
    setAutoScroll(bAutoScroll);
    // The view scrolls by whole entries: moving back by the dropped count
    // keeps the same lines in view.
    pBar->setValue(std::max(0, nValue - nCount));
}

void CColorListBox::ResetContent()
{
    m_Model.Clear();
}

int CColorListBox::GetCount() const
{
    return m_Model.rowCount();
}

QString CColorListBox::GetText(int nIndex) const
{
    return m_Model.data(m_Model.index(nIndex), Qt::DisplayRole).toString();
}

QRgb CColorListBox::GetItemColour(int nIndex) const
{
    return m_Model.data(m_Model.index(nIndex), Qt::ForegroundRole).value<QRgb>();
}
