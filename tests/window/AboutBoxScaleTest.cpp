// The about box on a scaled desktop (QT_SCALE_FACTOR): its frames are
// composed in the screen's own pixels, so the stars are round and the text
// sharp, not a small picture blown up. Run at scale 1 and at scale 2; the
// argument is the scale the run expects.
#include "views/CreditsCtrl.h"
#include "views/CreditsDialog.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

namespace {
qreal g_dExpectedRatio = 1.0;

bool IsLit(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) > 0;
}

// The width and height of every group of lit pixels (touching sideways or
// diagonally) that stays clear of the image's edges.
std::vector<QSize> LitBlobSizes(const QImage& image)
{
    std::vector<QSize> sizes;
    std::vector<char> seen(static_cast<size_t>(image.width()) * image.height(), 0);
    auto index = [&](int x, int y) { return static_cast<size_t>(y) * image.width() + x; };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (seen[index(x, y)] || !IsLit(image, x, y))
                continue;
            QRect bounds(x, y, 1, 1);
            bool bAtEdge = false;
            std::vector<QPoint> pending{QPoint(x, y)};
            seen[index(x, y)] = 1;
            while (!pending.empty()) {
                const QPoint pt = pending.back();
                pending.pop_back();
                bounds |= QRect(pt, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = pt.x() + dx;
                        const int ny = pt.y() + dy;
                        if (nx < 0 || ny < 0 || nx >= image.width() || ny >= image.height()) {
                            bAtEdge = true;
                            continue;
                        }
                        if (!seen[index(nx, ny)] && IsLit(image, nx, ny)) {
                            seen[index(nx, ny)] = 1;
                            pending.emplace_back(nx, ny);
                        }
                    }
                }
            }
            if (!bAtEdge)
                sizes.push_back(bounds.size());
        }
    }
    return sizes;
}

// Of the 2 x 2 pixel squares (at even coordinates) with anything lit, the
// share whose four pixels differ. A picture drawn at half the resolution
// and doubled has none.
double ShareOfMixedSquares(const QImage& image)
{
    int nLit = 0;
    int nMixed = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb first = image.pixel(x, y);
            const QRgb others[] = {image.pixel(x + 1, y), image.pixel(x, y + 1), image.pixel(x + 1, y + 1)};
            const bool bAnyLit = qGray(first) > 0 || std::any_of(std::begin(others), std::end(others),
                                                                 [](QRgb pixel) { return qGray(pixel) > 0; });
            if (!bAnyLit)
                continue;
            ++nLit;
            if (std::any_of(std::begin(others), std::end(others), [&](QRgb pixel) { return pixel != first; }))
                ++nMixed;
        }
    }
    return nLit == 0 ? 0.0 : static_cast<double>(nMixed) / nLit;
}
} // namespace

class AboutBoxScaleTest : public QObject
{
    Q_OBJECT
private slots:
    void FramesHaveTheScreensPixels();
    void StarsAreThreePixelsAcross();
    void TextIsSharpOnTheScreen();
};

void AboutBoxScaleTest::FramesHaveTheScreensPixels()
{
    CCreditsDialog dialog(QStringLiteral("Quorix FTP Server"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    CCreditsCtrl* pCredits = dialog.GetCredits();
    QCOMPARE(pCredits->devicePixelRatioF(), g_dExpectedRatio);
    pCredits->ComposeFrame();
    const QImage& frame = pCredits->GetBackBuffer();
    QCOMPARE(frame.devicePixelRatio(), g_dExpectedRatio);
    QCOMPARE(frame.size(), (QSizeF(pCredits->size()) * g_dExpectedRatio).toSize());
}

// The first frame, composed when the panel is attached, has the credits
// still below the bottom edge: stars only.
void AboutBoxScaleTest::StarsAreThreePixelsAcross()
{
    CCreditsDialog dialog(QStringLiteral("Quorix FTP Server"));
    const QImage& frame = dialog.GetCredits()->GetBackBuffer();
    std::map<int, int> countBySize;
    for (const QSize& size : LitBlobSizes(frame)) {
        if (size.width() == size.height())
            ++countBySize[size.width()];
    }
    QVERIFY(!countBySize.empty());
    const auto commonest = std::max_element(countBySize.begin(), countBySize.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    QCOMPARE(commonest->first, qRound(CCreditsCtrl::STAR_SIZE * g_dExpectedRatio));
}

// What the screen shows of the panel once the credits are half way up.
void AboutBoxScaleTest::TextIsSharpOnTheScreen()
{
    CCreditsDialog dialog(QStringLiteral("Quorix FTP Server"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    CCreditsCtrl* pCredits = dialog.GetCredits();
    while (pCredits->GetScrollPosition() > pCredits->height() / 3)
        pCredits->ComposeFrame();
    const QImage shown = pCredits->grab().toImage();
    QCOMPARE(shown.size(), (QSizeF(pCredits->size()) * g_dExpectedRatio).toSize());
    if (g_dExpectedRatio >= 2.0)
        QVERIFY2(ShareOfMixedSquares(shown) > 0.3, qPrintable(QString::number(ShareOfMixedSquares(shown))));
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc > 1)
        g_dExpectedRatio = QString::fromLocal8Bit(argv[argc - 1]).toDouble();
    AboutBoxScaleTest test;
    // QtTest reads only its own options.
    return QTest::qExec(&test, 1, argv);
}

#include "AboutBoxScaleTest.moc"
