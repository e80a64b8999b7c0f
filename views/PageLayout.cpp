#include "views/PageLayout.h"

#include <QPainter>
#include <QPalette>
#include <QString>
#include <QWidget>

void MakeChildPage(QWidget* pPage, const char* szViewName)
{
    pPage->setWindowFlags(Qt::Widget);
    pPage->resize(PAGE_TEMPLATE_SIZE);
    pPage->setAccessibleName(QString::fromUtf8(szViewName));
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
