// The statistics page's throughput chart: rates from the engine's totals,
// ten minutes kept, the rate text, what assistive tools read, and the
// samples the running window takes during a real download.
#include "tests/support/ChildProcess.h"
#include "tests/window/WindowHarness.h"
#include "views/CountersPage.h"
#include "views/ThroughputChart.h"

#include <QTest>

#include <atomic>
#include <numeric>
#include <thread>

namespace {
// One call of AddTotals.
struct STotals
{
    uint64_t nReceived;
    uint64_t nSent;
    int64_t nConnections;
    int64_t nElapsedMs;
};

uint64_t SumOfSent(const std::deque<CThroughputChart::SSample>& samples)
{
    return std::accumulate(samples.begin(), samples.end(), uint64_t(0),
                           [](uint64_t nSum, const auto& sample) { return nSum + sample.m_nBytesSent; });
}
} // namespace

Q_DECLARE_METATYPE(std::vector<STotals>)

class ThroughputChartTest : public QObject
{
    Q_OBJECT
private slots:
    void RatesFromTotals_data();
    void RatesFromTotals();
    void KeepsTenMinutes();
    void RateText_data();
    void RateText();
    void SamplesOfARealDownload();
};

void ThroughputChartTest::RatesFromTotals_data()
{
    QTest::addColumn<std::vector<STotals>>("calls");
    QTest::addColumn<QList<double>>("received");
    QTest::addColumn<QList<double>>("sent");
    QTest::addColumn<QList<qint64>>("connections");
    QTest::newRow("the first call is the starting point")
        << std::vector<STotals>{{5000, 7000, 2, 0}} << QList<double>{} << QList<double>{} << QList<qint64>{};
    QTest::newRow("per second") << std::vector<STotals>{{100, 1000, 0, 0}, {2148, 1000, 1, 1000}, {2148, 5096, 3, 1000}}
                                << QList<double>{2048, 0} << QList<double>{0, 4096} << QList<qint64>{1, 3};
    QTest::newRow("a late tick") << std::vector<STotals>{{0, 0, 0, 0}, {3000, 1500, 1, 1500}} << QList<double>{2000}
                                 << QList<double>{1000} << QList<qint64>{1};
    QTest::newRow("totals that go down are no traffic")
        << std::vector<STotals>{{9000, 9000, 1, 0}, {10, 20, 1, 1000}, {1034, 20, 0, 1000}} << QList<double>{0, 1024}
        << QList<double>{0, 0} << QList<qint64>{1, 0};
}

void ThroughputChartTest::RatesFromTotals()
{
    QFETCH(std::vector<STotals>, calls);
    QFETCH(QList<double>, received);
    QFETCH(QList<double>, sent);
    QFETCH(QList<qint64>, connections);
    CThroughputChart chart;
    for (const STotals& call : calls)
        chart.AddTotals(call.nReceived, call.nSent, call.nConnections, call.nElapsedMs);
    QList<double> gotReceived;
    QList<double> gotSent;
    QList<qint64> gotConnections;
    for (const CThroughputChart::SSample& sample : chart.GetSamples()) {
        gotReceived << sample.ReceivedPerSecond();
        gotSent << sample.SentPerSecond();
        gotConnections << sample.m_nConnections;
    }
    QCOMPARE(gotReceived, received);
    QCOMPARE(gotSent, sent);
    QCOMPARE(gotConnections, connections);
    // Assistive tools read the newest sample.
    const QString strLatest = chart.GetSamples().empty() ? QStringLiteral("Received 0 B/s, sent 0 B/s, 0 connections")
                                                         : QStringLiteral("Received %1, sent %2, %3 connections")
                                                               .arg(CThroughputChart::FormatRate(received.last()),
                                                                    CThroughputChart::FormatRate(sent.last()))
                                                               .arg(connections.last());
    QCOMPARE(chart.accessibleDescription(), strLatest);
    QCOMPARE(chart.accessibleName(), QStringLiteral("Throughput of the last 10 minutes"));
}

void ThroughputChartTest::KeepsTenMinutes()
{
    CThroughputChart chart;
    for (uint64_t n = 0; n <= 700; ++n)
        chart.AddTotals(0, n * n, 0, 1000);
    QCOMPARE(chart.GetSamples().size(), size_t(600));
    // The 700 differences were 1, 3, 5, ...; the oldest 100 went.
    QCOMPARE(chart.GetSamples().front().m_nBytesSent, uint64_t(2 * 100 + 1));
    QCOMPARE(chart.GetSamples().back().m_nBytesSent, uint64_t(2 * 699 + 1));
}

void ThroughputChartTest::RateText_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0.0 << "0 B/s";
    QTest::newRow("bytes") << 1023.0 << "1023 B/s";
    QTest::newRow("one kilobyte") << 1024.0 << "1 KB/s";
    QTest::newRow("nearly one kilobyte and a tenth") << 1126.0 << "1.1 KB/s";
    QTest::newRow("a kilobyte and a half") << 1536.0 << "1.5 KB/s";
    QTest::newRow("tens of kilobytes") << 40960.0 << "40 KB/s";
    QTest::newRow("megabytes") << 3.5 * 1024 * 1024 << "3.5 MB/s";
    QTest::newRow("gigabytes") << 12.0 * 1024 * 1024 * 1024 << "12 GB/s";
    QTest::newRow("beyond gigabytes") << 2048.0 * 1024 * 1024 * 1024 << "2048 GB/s";
}

void ThroughputChartTest::RateText()
{
    QFETCH(double, rate);
    QFETCH(QString, text);
    QCOMPARE(CThroughputChart::FormatRate(rate), text);
}

// curl downloads 12 MB at 4 MB/s at most, so the download spans several
// one-second samples of the running window.
void ThroughputChartTest::SamplesOfARealDownload()
{
    if (!ProgramAvailable("curl"))
        QSKIP("curl is not installed (scripts/setup.sh installs it)");
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    const std::string strContent(size_t{12} * 1024 * 1024, 'z');
    harness.Folder().WriteFile("root/big.bin", strContent);
    QVERIFY(harness.AddAccount("carol", harness.Folder() / "root"));
    window.OnStart();
    QVERIFY(harness.Engine().IsRunning());
    const CThroughputChart* pChart = window.GetCountersPage()->GetChart();

    const std::string strUrl =
        "ftp://carol:any@127.0.0.1:" + std::to_string(harness.Engine().GetListeningPort()) + "/big.bin";
    std::atomic<bool> bDone = false;
    SProcessResult result;
    std::thread download([&] {
        result = RunProcess({"curl", "--silent", "--show-error", "--max-time", "60", "--limit-rate", "4M", "--output",
                             (harness.Folder() / "copy.bin"), strUrl},
                            std::chrono::seconds(70));
        bDone = true;
    });
    int64_t nMostConnections = 0;
    const bool bFinished = WaitUntil(
        [&] {
            if (!pChart->GetSamples().empty())
                nMostConnections = std::max(nMostConnections, pChart->GetSamples().back().m_nConnections);
            return bDone.load();
        },
        80000);
    download.join();
    QVERIFY(bFinished);
    QCOMPARE(result.nExitCode, 0);
    QCOMPARE(harness.Folder().ReadFile("copy.bin").size(), strContent.size());

    // Once the client has gone and a sample has seen it go, the samples add
    // up to the engine's totals to the byte.
    QVERIFY(WaitUntil([&] { return harness.Engine().GetCounter(COUNTER_CURRENT_CONNECTIONS) == 0; }));
    const size_t nSamplesNow = pChart->GetSamples().size();
    QVERIFY(WaitUntil([&] { return pChart->GetSamples().size() > nSamplesNow; }, 5000));
    QCOMPARE(SumOfSent(pChart->GetSamples()), harness.Engine().GetBytesSent());
    QCOMPARE(pChart->GetSamples().back().m_nConnections, int64_t(0));
    QCOMPARE(nMostConnections, int64_t(1));
    int nSending = 0;
    for (const CThroughputChart::SSample& sample : pChart->GetSamples())
        nSending += sample.m_nBytesSent > 0 ? 1 : 0;
    QVERIFY2(nSending >= 2, qPrintable(QString::number(nSending)));
    QVERIFY(harness.Engine().GetBytesSent() > strContent.size());
}

QTEST_MAIN(ThroughputChartTest)
#include "ThroughputChartTest.moc"
