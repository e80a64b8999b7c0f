#pragma once
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <optional>

inline constexpr int IDC_THROUGHPUT_CHART = 1063;

// The last ten minutes of the server's traffic below the statistics table:
// bytes per second received and sent, and the connections open, one sample
// a second. The window takes the engine's running totals once a second and
// hands them in; the chart keeps the differences, so it costs the
// connections nothing.
//
// Drawn with the widget's own font, so it stays readable at any desktop
// font size; its accessible description reads the current rates.
class CThroughputChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SAMPLE_COUNT = 600; // ten minutes of one-second samples

    struct SSample
    {
        uint64_t m_nBytesReceived = 0; // since the sample before
        uint64_t m_nBytesSent = 0;
        int64_t m_nElapsedMs = 0;
        int64_t m_nConnections = 0; // open at the sample's time

        double ReceivedPerSecond() const;
        double SentPerSecond() const;
    };

    explicit CThroughputChart(QWidget* pParent = nullptr);

    // The engine's totals now, nElapsedMs after the previous call. The first
    // call only takes the totals as the starting point; totals that went
    // down (a new engine) count as no traffic.
    void AddTotals(uint64_t nReceivedTotal, uint64_t nSentTotal, int64_t nConnections, int64_t nElapsedMs);

    // Oldest first.
    const std::deque<SSample>& GetSamples() const { return m_Samples; }

    // "1.5 KB/s": a rate in bytes, kilobytes (1024 bytes), megabytes or
    // gigabytes per second.
    static QString FormatRate(double dBytesPerSecond);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    struct STotals
    {
        uint64_t m_nReceived;
        uint64_t m_nSent;
    };

    void UpdateDescription();

    std::deque<SSample> m_Samples;
    std::optional<STotals> m_LastTotals;
};
