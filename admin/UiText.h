#pragma once
#include <QString>

// Every text the window shows is declared once, in the table of its folder
// (AdminText, ViewText, ShellText), as UTF-8; this makes one a QString.
inline QString UiText(const char* szText)
{
    return QString::fromUtf8(szText);
}

// A caption as assistive tools say it: without its mnemonic markers
// ("&De&lete" is "Delete"), a doubled "&&" as the one "&" it shows.
QString WithoutMnemonics(const QString& strText);
