#include "views/CreditsCtrl.h"

#include "admin/ControlId.h"
#include "admin/UiText.h"
#include "views/ViewTexts.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimerEvent>

#include <algorithm>

namespace {
// The credits, line by line; blank lines are empty texts.
QStringList BuildCreditLines(const QString& strAppName, const QString& strVersion)
{
    QStringList lines;
    for (const char* szLine : ViewText::CREDIT_LINES) {
        if (szLine == ViewText::CREDIT_APP_NAME)
            lines << strAppName;
        else if (szLine == ViewText::CREDIT_VERSION)
            lines << strVersion;
        else
            lines << UiText(szLine);
    }
    return lines;
}

int32_t RandomIn(int32_t nLow, int32_t nHigh)
{
    return QRandomGenerator::global()->bounded(nLow, nHigh + 1);
}
} // namespace

CCreditsCtrl::CCreditsCtrl(const QString& strAppName, const QString& strVersion, QWidget* pParent)
    : QWidget(pParent), m_CreditLines(BuildCreditLines(strAppName, strVersion))
{
    setObjectName(ControlName(IDC_CREDITS));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_Font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    m_Font.setStyleHint(QFont::SansSerif);
    m_Font.setPixelSize(22);
    m_Font.setWeight(QFont::Bold);

    // What the panel shows, for screen readers: its painted text.
    QStringList shownLines = m_CreditLines;
    shownLines.removeAll(QString());
    setAccessibleName(shownLines.join(QLatin1Char('\n')));
}

int CCreditsCtrl::GetWidestLine() const
{
    const QFontMetrics metrics(m_Font);
    int nWidest = 0;
    for (const QString& strLine : m_CreditLines)
        nWidest = std::max(nWidest, metrics.horizontalAdvance(strLine));
    return nWidest;
}

void CCreditsCtrl::Attach()
{
    MakeSurfaces();
    for (SStar& star : m_Stars)
        star = {RandomIn(-512, 512), RandomIn(-512, 512), RandomIn(-256, 256)};
    m_nScrollPos = height();

    QElapsedTimer frameTime;
    frameTime.start();
    ComposeFrame();
    m_nScrollStep = std::max<int32_t>(MIN_SCROLL_STEP, static_cast<int32_t>(2 * frameTime.elapsed() / 50));

    m_Timer.start(FRAME_INTERVAL_MS, this);
}

void CCreditsCtrl::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    MakeSurfaces();
}

// Both surfaces have as many pixels as the screen shows of the panel, so a
// scaled desktop gets sharp text and round stars, not a blown-up picture.
// They are drawn on in the panel's own coordinates.
void CCreditsCtrl::MakeSurfaces()
{
    const qreal dRatio = devicePixelRatioF();
    const QSize sizePixels = (QSizeF(size()) * dRatio).toSize();
    if (m_BackBuffer.size() == sizePixels && m_BackBuffer.devicePixelRatio() == dRatio)
        return;
    m_BackBuffer = QImage(sizePixels, QImage::Format_RGB32);
    m_BackBuffer.setDevicePixelRatio(dRatio);
    m_BackBuffer.fill(Qt::black);
    m_TextSurface = QImage(sizePixels, QImage::Format_RGB32);
    m_TextSurface.setDevicePixelRatio(dRatio);
}

void CCreditsCtrl::timerEvent(QTimerEvent* pEvent)
{
    if (pEvent->timerId() != m_Timer.timerId()) {
        QWidget::timerEvent(pEvent);
        return;
    }
    ComposeFrame();
    update();
}

void CCreditsCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_BackBuffer);
}

void CCreditsCtrl::ComposeFrame()
{
    // The window may have moved to a screen of another scale.
    MakeSurfaces();
    if (m_BackBuffer.isNull() || m_BackBuffer.width() <= 0 || m_BackBuffer.height() <= 0)
        return;
    DrawStars();
    DrawText();
    StretchTextInPerspective();
    m_nScrollPos -= m_nScrollStep;
}

void CCreditsCtrl::DrawStars()
{
    m_BackBuffer.fill(Qt::black);
    QPainter painter(&m_BackBuffer);
    const int nWidth = width();
    const int nHeight = height();
    for (SStar& star : m_Stars) {
        star.z -= STAR_SPEED;
        if (star.z > 255)
            star.z = -255;
        if (star.z < -255)
            star.z = 255;
        const int nX = star.x * 100 / (star.z + 256) + nWidth / 2;
        const int nY = star.y * 100 / (star.z + 256) + nHeight / 2;
        const int nGrey = (255 - star.z) % 256;
        // Filled, so that a scaled screen shows a disc, not a ring. The
        // one-pixel outline lies on the rectangle's edges: a 2 x 2 rectangle
        // makes a star 3 pixels across.
        painter.setPen(QColor(nGrey, nGrey, nGrey));
        painter.setBrush(painter.pen().color());
        painter.drawEllipse(QRect(nX, nY, STAR_SIZE - 1, STAR_SIZE - 1));
    }
}

void CCreditsCtrl::DrawText()
{
    m_TextSurface.fill(Qt::black);
    QPainter painter(&m_TextSurface);
    painter.setFont(m_Font);
    const QFontMetrics metrics(m_Font);
    const int nWidth = width();
    const int nLineHeight = metrics.height();
    for (int nLine = 0; nLine < m_CreditLines.size(); ++nLine) {
        const int nY = m_nScrollPos + nLine * nLineHeight;
        if (nY > 0) {
            // The lines fade to black as they reach the top.
            const int nLevel = nY > 255 ? 255 : nY;
            painter.setPen(QColor(nLevel, nLevel, nLevel));
            const QString& strLine = m_CreditLines[nLine];
            const int nX = nWidth / 2 - metrics.horizontalAdvance(strLine) / 2;
            painter.drawText(nX, nY + metrics.ascent(), strLine);
        } else if (nLine == m_CreditLines.size() - 1) {
            m_nScrollPos = height();
        }
    }
}

// Row r of the text is squeezed to width * r / height, centred, and OR-ed
// onto the stars, so the text recedes towards the top like a plane seen at
// an angle and the stars show through its black parts. Rows and widths are
// the surfaces' own pixels.
void CCreditsCtrl::StretchTextInPerspective()
{
    const int nWidth = m_BackBuffer.width();
    const int nHeight = m_BackBuffer.height();
    for (int nRow = 0; nRow < nHeight; ++nRow) {
        const int nRowWidth = static_cast<int>(static_cast<double>(nWidth) * nRow / nHeight);
        if (nRowWidth <= 0)
            continue;
        const int nLeft = static_cast<int>(nWidth - static_cast<double>(nWidth) * nRow / nHeight) / 2;
        const auto* pSource = reinterpret_cast<const QRgb*>(m_TextSurface.constScanLine(nRow));
        auto* pTarget = reinterpret_cast<QRgb*>(m_BackBuffer.scanLine(nRow));
        for (int nX = 0; nX < nRowWidth && nLeft + nX < nWidth; ++nX)
            pTarget[nLeft + nX] |= pSource[static_cast<int64_t>(nX) * nWidth / nRowWidth];
    }
}
