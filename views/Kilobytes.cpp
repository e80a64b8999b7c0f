#include "views/Kilobytes.h"

#include "admin/UiText.h"
#include "views/ViewTexts.h"

QString FormatKilobytes(uint64_t nBytes)
{
    uint64_t nKilobytes = 0;
    if (nBytes > 1024)
        nKilobytes = nBytes / 1024 + (nBytes % 1024 != 0 ? 1 : 0);

    QString strDigits = QString::number(nKilobytes);
    for (qsizetype nPos = strDigits.size() - 3; nPos > 0; nPos -= 3)
        strDigits.insert(nPos, QLatin1Char(','));
    return UiText(ViewText::KILOBYTES).arg(strDigits);
}
