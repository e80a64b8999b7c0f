#include "resources/Resources.h"

QIcon LoadIcon(const QString& strName)
{
    return QIcon(QStringLiteral(":/icons/") + strName);
}

QPixmap LoadPicture(const QString& strName)
{
    return QPixmap(QStringLiteral(":/images/") + strName);
}
