#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's pictures, compiled in from resources/icons and
// resources/images. Names are file names without folder, e.g.
// LoadIcon("app.svg"). A missing picture gives a null icon or pixmap.
QIcon LoadIcon(const QString& strName);
QPixmap LoadPicture(const QString& strName);
