#include "tests/window/ScreenshotSupport.h"

#include "shell/MainDialog.h"
#include "shell/ViewBar.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <cstdio>

namespace {
QString g_strFolder;
} // namespace

void SavePicture(const QPixmap& picture, const QString& strName)
{
    const QString strPath = g_strFolder + QLatin1Char('/') + strName + QStringLiteral(".png");
    if (!picture.save(strPath))
        std::fprintf(stderr, "could not write %s\n", qPrintable(strPath));
}

void Settle()
{
    for (int n = 0; n < 5; ++n) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

void ShowViewFromBar(CMainDialog& window, int nView)
{
    window.GetViewBar()->setCurrentRow(nView);
    window.ShowView(nView);
    Settle();
}

QPixmap PictureOver(QWidget& window, QWidget& popup)
{
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.drawPixmap(popup.geometry().topLeft() - window.geometry().topLeft(), popup.grab());
    return picture;
}

int RunScreenshotProgram(int argc, char** argv, const char* szProgram, const std::function<void()>& render)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [point size]\n", szProgram);
        return 2;
    }
    g_strFolder = QString::fromLocal8Bit(argv[1]);
    if (argc > 2) {
        QFont font = QApplication::font();
        font.setPointSize(QString::fromLocal8Bit(argv[2]).toInt());
        QApplication::setFont(font);
    }
    QDir().mkpath(g_strFolder);
    render();
    std::printf("pictures written to %s\n", qPrintable(g_strFolder));
    return 0;
}
