#include "views/PageLayout.h"

#include "admin/UiText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <algorithm>

QSize PageTemplateSize()
{
    // The configuration page, the fullest one, takes about 26 lines of text
    // and 84 characters of the font.
    const QFontMetrics metrics(QApplication::font());
    return QSize(std::max(600, 84 * metrics.averageCharWidth()), std::max(390, 26 * metrics.lineSpacing()));
}

void MakeChildPage(QWidget* pPage, const char* szViewName)
{
    pPage->setWindowFlags(Qt::Widget);
    pPage->resize(PageTemplateSize());
    pPage->setAccessibleName(UiText(szViewName));
}

void UseWhitePageLook(QWidget* pPage)
{
    QPalette palette = pPage->palette();
    palette.setColor(QPalette::Window, Qt::white);
    pPage->setPalette(palette);
    pPage->setAutoFillBackground(true);
}

void PaintPageFrame(QWidget* pPage)
{
    QPainter painter(pPage);
    painter.setPen(Qt::black);
    painter.drawRect(pPage->rect().adjusted(0, 0, -1, -1));
}
