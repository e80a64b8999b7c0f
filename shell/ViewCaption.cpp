#include "shell/ViewCaption.h"

#include "admin/UiText.h"
#include "shell/ShellTexts.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {
constexpr int TEXT_PADDING = 5;    // inside the hot rectangle, left and right
constexpr int TRIANGLE_SPACE = 12; // right of the text
constexpr int HOT_EXTRA = 23;      // hot width beyond the text

// To assistive tools the caption is a button that opens a menu, named by
// the view it shows.
class CViewCaptionAccessible : public QAccessibleWidget
{
public:
    explicit CViewCaptionAccessible(CViewCaption* pCaption) : QAccessibleWidget(pCaption, QAccessible::ButtonMenu) {}

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& strAction) override
    {
        if (strAction == showMenuAction() || strAction == pressAction())
            static_cast<CViewCaption*>(widget())->OpenMenu();
    }
};

QAccessibleInterface* CreateCaptionAccessible(const QString& strClassName, QObject* pObject)
{
    if (strClassName == QLatin1String("CViewCaption") && pObject && pObject->isWidgetType())
        return new CViewCaptionAccessible(static_cast<CViewCaption*>(pObject));
    return nullptr;
}

void DrawFrame(QPainter& painter, const QRect& rc, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(rc.topLeft(), rc.topRight());
    painter.drawLine(rc.topLeft(), rc.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rc.bottomLeft(), rc.bottomRight());
    painter.drawLine(rc.topRight(), rc.bottomRight());
}
} // namespace

CViewCaption::CViewCaption(QWidget* pParent) : QWidget(pParent)
{
    static const bool bFactoryInstalled = [] {
        QAccessible::installFactory(CreateCaptionAccessible);
        return true;
    }();
    Q_UNUSED(bFactoryInstalled);
    m_Font = font();
    m_Font.setPixelSize(16);
    m_Font.setBold(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleDescription(UiText(ShellText::CAPTION_HINT));
}

QSize CViewCaption::sizeHint() const
{
    return QSize(200, CAPTION_HEIGHT);
}

void CViewCaption::SetText(const QString& strText)
{
    m_strText = strText;
    // Assistive tools read the name of the shown view.
    setAccessibleName(strText);
    ComputeHotRect();
    update();
}

void CViewCaption::ComputeHotRect()
{
    const int nTextWidth = QFontMetrics(m_Font).horizontalAdvance(m_strText);
    // From (1, 1) to the text's width + 23 and the height - 1, both exclusive.
    m_rcHot = QRect(1, 1, nTextWidth + HOT_EXTRA - 1, height() - 2);
}

void CViewCaption::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    ComputeHotRect();
}

void CViewCaption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));

    QRect rcHot = m_rcHot;
    rcHot.setRight(std::min(rcHot.right(), width() - 2));
    if (m_bHot) {
        if (m_bPressed)
            DrawFrame(painter, rcHot, Qt::black, Qt::white);
        else
            DrawFrame(painter, rcHot, Qt::white, Qt::black);
    }

    QRect rcText = rcHot.adjusted(TEXT_PADDING, 0, -TEXT_PADDING - TRIANGLE_SPACE, 0);
    painter.setFont(m_Font);
    painter.setPen(Qt::white);
    const QString strShown = QFontMetrics(m_Font).elidedText(m_strText, Qt::ElideMiddle, rcText.width());
    painter.drawText(rcText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, strShown);

    // The triangle that says "this opens a menu".
    const int r = rcText.right();
    const int m = rcHot.center().y() - 1;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygon({QPoint(r + 4, m), QPoint(r + 12, m), QPoint(r + 8, m + 4)}));
}

void CViewCaption::SetHot(bool bHot)
{
    if (bHot == m_bHot)
        return;
    m_bHot = bHot;
    update();
}

void CViewCaption::mouseMoveEvent(QMouseEvent* pEvent)
{
    m_bPressed = pEvent->buttons() & Qt::LeftButton;
    SetHot(m_rcHot.contains(pEvent->position().toPoint()));
    update();
}

void CViewCaption::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    SetHot(m_rcHot.contains(pEvent->position().toPoint()));
    if (m_bHot) {
        m_bPressed = true;
        update();
    }
}

void CViewCaption::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !m_bHot || !m_bPressed) {
        m_bPressed = false;
        update();
        return;
    }
    m_bPressed = false;
    m_bHot = m_rcHot.contains(pEvent->position().toPoint());
    update();
    if (m_bHot)
        OpenMenu();
}

void CViewCaption::OpenMenu()
{
    emit MenuRequested(mapToGlobal(QPoint(0, height())));
}

// The mouse left the caption: nothing stays lit.
void CViewCaption::leaveEvent(QEvent* pEvent)
{
    QWidget::leaveEvent(pEvent);
    m_bPressed = false;
    SetHot(false);
}
