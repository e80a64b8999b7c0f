#pragma once
#include <QSize>

class QWidget;

// The size every page of the main window is laid out for; the main window's
// page area starts at this size, and the pages follow it from there. At
// least 600 x 390, more where the desktop's font is larger, so that a page's
// controls never run into each other.
QSize PageTemplateSize();

// A page of the main window: a child without caption or border, of the
// template size, named for assistive tools by its view's name.
void MakeChildPage(QWidget* pPage, const char* szViewName);

// The white look of the configuration and security pages: white behind the
// page and its labels. PaintPageFrame, called from the page's paintEvent,
// draws the one-pixel black frame around it.
void UseWhitePageLook(QWidget* pPage);
void PaintPageFrame(QWidget* pPage);
