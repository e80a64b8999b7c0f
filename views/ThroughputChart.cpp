#include "views/ThroughputChart.h"

#include "admin/ControlId.h"
#include "admin/UiText.h"
#include "views/ViewTexts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int GRID_LINES = 4; // divisions of each axis
constexpr int MARGIN = 6;
constexpr int SWATCH_WIDTH = 16;
const QColor RECEIVED_COLOUR(0, 110, 200);
const QColor SENT_COLOUR(215, 90, 0);
const QColor CONNECTIONS_COLOUR(100, 100, 100);

// The least of 1, 2, 4 or 8 times a power of ten that is at least the
// value: each quarter of it is a short number too.
double NiceCeiling(double dValue)
{
    if (dValue <= 0)
        return 1;
    const double dPower = std::pow(10.0, std::floor(std::log10(dValue)));
    for (double dStep : {1.0, 2.0, 4.0, 8.0}) {
        if (dStep * dPower >= dValue)
            return dStep * dPower;
    }
    return 10 * dPower;
}

// The top of the rate axis: a round number of bytes, kilobytes, megabytes
// or gigabytes per second, at least 1 KB/s.
double RateAxisTop(double dHighest)
{
    double dUnit = 1;
    while (dHighest > 1024 * dUnit && dUnit < 1024.0 * 1024 * 1024)
        dUnit *= 1024;
    return std::max(1024.0, NiceCeiling(dHighest / dUnit) * dUnit);
}

// The top of the connections axis: a multiple of the grid, so that every
// grid line is a whole number.
int64_t ConnectionsAxisTop(int64_t nHighest)
{
    const int64_t nTop = std::max<int64_t>(nHighest, 1);
    return (nTop + GRID_LINES - 1) / GRID_LINES * GRID_LINES;
}

double RateOf(uint64_t nBytes, int64_t nElapsedMs)
{
    return nElapsedMs <= 0 ? 0.0 : static_cast<double>(nBytes) * 1000.0 / static_cast<double>(nElapsedMs);
}
} // namespace

double CThroughputChart::SSample::ReceivedPerSecond() const
{
    return RateOf(m_nBytesReceived, m_nElapsedMs);
}

double CThroughputChart::SSample::SentPerSecond() const
{
    return RateOf(m_nBytesSent, m_nElapsedMs);
}

CThroughputChart::CThroughputChart(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(ControlName(IDC_THROUGHPUT_CHART));
    setAccessibleName(UiText(ViewText::CHART_NAME));
    setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateDescription();
}

void CThroughputChart::AddTotals(uint64_t nReceivedTotal, uint64_t nSentTotal, int64_t nConnections, int64_t nElapsedMs)
{
    if (m_LastTotals) {
        SSample sample;
        sample.m_nBytesReceived =
            nReceivedTotal >= m_LastTotals->m_nReceived ? nReceivedTotal - m_LastTotals->m_nReceived : 0;
        sample.m_nBytesSent = nSentTotal >= m_LastTotals->m_nSent ? nSentTotal - m_LastTotals->m_nSent : 0;
        sample.m_nElapsedMs = nElapsedMs;
        sample.m_nConnections = nConnections;
        m_Samples.push_back(sample);
        if (m_Samples.size() > static_cast<size_t>(SAMPLE_COUNT))
            m_Samples.pop_front();
    }
    m_LastTotals = STotals{nReceivedTotal, nSentTotal};
    UpdateDescription();
    update();
}

QString CThroughputChart::FormatRate(double dBytesPerSecond)
{
    const char* const units[] = {ViewText::RATE_BYTES, ViewText::RATE_KILOBYTES, ViewText::RATE_MEGABYTES,
                                 ViewText::RATE_GIGABYTES};
    double dValue = std::max(0.0, dBytesPerSecond);
    size_t nUnit = 0;
    while (dValue >= 1024 && nUnit + 1 < std::size(units)) {
        dValue /= 1024;
        ++nUnit;
    }
    // One decimal while the number is small and not whole, so that 1.5 KB/s
    // is not 2.
    const bool bWhole = std::abs(dValue - std::round(dValue)) < 0.05;
    const int nDecimals = (nUnit > 0 && dValue < 10 && !bWhole) ? 1 : 0;
    return UiText(units[nUnit]).arg(QString::number(dValue, 'f', nDecimals));
}

void CThroughputChart::UpdateDescription()
{
    const SSample latest = m_Samples.empty() ? SSample() : m_Samples.back();
    setAccessibleDescription(UiText(ViewText::CHART_DESCRIPTION)
                                 .arg(FormatRate(latest.ReceivedPerSecond()), FormatRate(latest.SentPerSecond()))
                                 .arg(latest.m_nConnections));
}

QSize CThroughputChart::sizeHint() const
{
    return QSize(40 * fontMetrics().averageCharWidth(), 12 * fontMetrics().lineSpacing());
}

QSize CThroughputChart::minimumSizeHint() const
{
    return QSize(30 * fontMetrics().averageCharWidth(), 7 * fontMetrics().lineSpacing());
}

void CThroughputChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QFontMetrics metrics = fontMetrics();
    const int nLine = metrics.height();
    const SSample latest = m_Samples.empty() ? SSample() : m_Samples.back();

    // The legend, with the current values, across the top.
    const struct
    {
        QColor m_Colour;
        QString m_strText;
    } legend[] = {
        {RECEIVED_COLOUR, UiText(ViewText::CHART_RECEIVED).arg(FormatRate(latest.ReceivedPerSecond()))},
        {SENT_COLOUR, UiText(ViewText::CHART_SENT).arg(FormatRate(latest.SentPerSecond()))},
        {CONNECTIONS_COLOUR, UiText(ViewText::CHART_CONNECTIONS).arg(latest.m_nConnections)},
    };
    int nX = MARGIN;
    const int nLegendMiddle = MARGIN + nLine / 2;
    for (const auto& item : legend) {
        painter.setPen(QPen(item.m_Colour, 3));
        painter.drawLine(nX, nLegendMiddle, nX + SWATCH_WIDTH, nLegendMiddle);
        nX += SWATCH_WIDTH + MARGIN;
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(nX, MARGIN, metrics.horizontalAdvance(item.m_strText), nLine), Qt::AlignVCenter,
                         item.m_strText);
        nX += metrics.horizontalAdvance(item.m_strText) + 3 * MARGIN;
    }

    // The axes' scales from the highest values in view.
    double dHighestRate = 0;
    int64_t nHighestConnections = 0;
    for (const SSample& sample : m_Samples) {
        dHighestRate = std::max({dHighestRate, sample.ReceivedPerSecond(), sample.SentPerSecond()});
        nHighestConnections = std::max(nHighestConnections, sample.m_nConnections);
    }
    const double dRateTop = RateAxisTop(dHighestRate);
    const int64_t nConnectionsTop = ConnectionsAxisTop(nHighestConnections);
    int nLeftLabels = 0;
    int nRightLabels = 0;
    for (int nGrid = 0; nGrid <= GRID_LINES; ++nGrid) {
        nLeftLabels = std::max(nLeftLabels, metrics.horizontalAdvance(FormatRate(dRateTop * nGrid / GRID_LINES)));
        nRightLabels =
            std::max(nRightLabels, metrics.horizontalAdvance(QString::number(nConnectionsTop * nGrid / GRID_LINES)));
    }
    const QRect rcPlot(QPoint(MARGIN + nLeftLabels + MARGIN, MARGIN + nLine + nLine / 2 + MARGIN),
                       QPoint(width() - 1 - 2 * MARGIN - nRightLabels, height() - 1 - MARGIN - nLine - MARGIN / 2));
    if (rcPlot.width() < 2 * SWATCH_WIDTH || rcPlot.height() < nLine)
        return;

    // Grid lines with their values: rates on the left, connections on the
    // right; the time below.
    for (int nGrid = 0; nGrid <= GRID_LINES; ++nGrid) {
        const int nY = rcPlot.bottom() - rcPlot.height() * nGrid / GRID_LINES;
        painter.setPen(palette().color(nGrid == 0 ? QPalette::Dark : QPalette::Midlight));
        painter.drawLine(rcPlot.left(), nY, rcPlot.right(), nY);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(MARGIN, nY - nLine / 2, nLeftLabels, nLine), Qt::AlignRight | Qt::AlignVCenter,
                         FormatRate(dRateTop * nGrid / GRID_LINES));
        painter.drawText(QRect(rcPlot.right() + MARGIN, nY - nLine / 2, nRightLabels, nLine),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(nConnectionsTop * nGrid / GRID_LINES));
    }
    const QRect rcTime(rcPlot.left(), rcPlot.bottom() + MARGIN / 2, rcPlot.width(), nLine);
    painter.drawText(rcTime, Qt::AlignLeft | Qt::AlignTop, UiText(ViewText::CHART_TEN_MINUTES_AGO));
    painter.drawText(rcTime, Qt::AlignHCenter | Qt::AlignTop, UiText(ViewText::CHART_FIVE_MINUTES_AGO));
    painter.drawText(rcTime, Qt::AlignRight | Qt::AlignTop, UiText(ViewText::CHART_NOW));

    // The three lines, the newest sample at the right edge, one second per
    // sample.
    const double dStep = static_cast<double>(rcPlot.width()) / (SAMPLE_COUNT - 1);
    const auto count = static_cast<int>(m_Samples.size());
    QPainterPath received;
    QPainterPath sent;
    QPainterPath connections;
    for (int n = 0; n < count; ++n) {
        const SSample& sample = m_Samples[static_cast<size_t>(n)];
        const double dX = rcPlot.right() - (count - 1 - n) * dStep;
        const double dReceivedY = rcPlot.bottom() - rcPlot.height() * sample.ReceivedPerSecond() / dRateTop;
        const double dSentY = rcPlot.bottom() - rcPlot.height() * sample.SentPerSecond() / dRateTop;
        const double dConnectionsY =
            rcPlot.bottom() - rcPlot.height() * static_cast<double>(sample.m_nConnections) / nConnectionsTop;
        if (n == 0) {
            received.moveTo(dX, dReceivedY);
            sent.moveTo(dX, dSentY);
            connections.moveTo(dX, dConnectionsY);
        } else {
            received.lineTo(dX, dReceivedY);
            sent.lineTo(dX, dSentY);
            connections.lineTo(dX, dConnectionsY);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rcPlot.adjusted(0, -2, 0, 2));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(CONNECTIONS_COLOUR, 1.5, Qt::DashLine));
    painter.drawPath(connections);
    painter.setPen(QPen(RECEIVED_COLOUR, 2));
    painter.drawPath(received);
    painter.setPen(QPen(SENT_COLOUR, 2));
    painter.drawPath(sent);
}
