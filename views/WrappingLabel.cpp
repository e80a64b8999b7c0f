#include "views/WrappingLabel.h"

#include <QResizeEvent>

#include <algorithm>

namespace {
// Until a layout has given it its width, the label is taken as wide as a
// line of this many characters.
constexpr int FIRST_WIDTH_CHARACTERS = 40;
} // namespace

CWrappingLabel::CWrappingLabel(QWidget* pParent, int nMinimumLines) : QLabel(pParent), m_nMinimumLines(nMinimumLines)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    FitHeight();
}

void CWrappingLabel::SetWrappedText(const QString& strText)
{
    setText(strText);
    FitHeight();
}

void CWrappingLabel::resizeEvent(QResizeEvent* pEvent)
{
    QLabel::resizeEvent(pEvent);
    if (pEvent->size().width() != pEvent->oldSize().width())
        FitHeight();
}

void CWrappingLabel::FitHeight()
{
    const int nLines = m_nMinimumLines * fontMetrics().lineSpacing();
    const int nWidth = testAttribute(Qt::WA_Resized) || isVisible()
                           ? width()
                           : fontMetrics().averageCharWidth() * FIRST_WIDTH_CHARACTERS;
    // As the label draws its text (QLabel's own height for a width may
    // take a line more than it draws).
    const QMargins margins = contentsMargins();
    const int nTextWidth = std::max(nWidth - margins.left() - margins.right() - 2 * margin(), 1);
    const int nText =
        text().isEmpty()
            ? 0
            : fontMetrics().boundingRect(QRect(0, 0, nTextWidth, QWIDGETSIZE_MAX), Qt::TextWordWrap, text()).height() +
                  margins.top() + margins.bottom() + 2 * margin();
    const int nHeight = std::max(nLines, nText);
    if (minimumHeight() != nHeight || maximumHeight() != nHeight)
        setFixedHeight(nHeight);
}
