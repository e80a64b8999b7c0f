#pragma once
#include <string>
#include <string_view>

// The one rule of letter case: only the ASCII letters fold, whatever the
// process's locale, so multi-byte UTF-8 names compare byte for byte
// otherwise. Account names, aliases, address patterns and FTP verbs all go
// by it.
inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string LowerCaseAscii(std::string_view text)
{
    std::string strOut(text);
    for (char& c : strOut)
        c = LowerAscii(c);
    return strOut;
}

inline std::string UpperCaseAscii(std::string_view text)
{
    std::string strOut(text);
    for (char& c : strOut)
        c = UpperAscii(c);
    return strOut;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    }
    return true;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Whether every character is one of the ASCII digits 0 to 9 (an empty text
// has none that is not): the decimal numbers of commands, whatever the
// locale.
inline bool AllAsciiDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A byte below 32, or 127. None that a client sends, or that a file name
// holds, may reach a reply, a listing or the trace as it is: a line break
// there forges a line of its own.
inline bool IsControlByte(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

inline bool HasControlByte(std::string_view text)
{
    for (char c : text) {
        if (IsControlByte(c))
            return true;
    }
    return false;
}

// Appends the text with each control byte shown as '?'.
inline void AppendPrintable(std::string& strOut, std::string_view text)
{
    for (char c : text)
        strOut.push_back(IsControlByte(c) ? '?' : c);
}
