#include "admin/UiText.h"

QString WithoutMnemonics(const QString& strText)
{
    QString strPlain;
    strPlain.reserve(strText.size());
    for (qsizetype n = 0; n < strText.size(); ++n) {
        if (strText[n] != QLatin1Char('&'))
            strPlain += strText[n];
        else if (n + 1 < strText.size() && strText[n + 1] == QLatin1Char('&'))
            strPlain += strText[++n];
    }
    return strPlain;
}
