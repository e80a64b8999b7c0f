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

// Client text as a trace line may show it: every control byte (below 0x20,
// and 0x7f) written as \xNN, so that no line break or terminal sequence
// from a client can split or forge a line.
inline std::string EscapedControlBytes(std::string_view text)
{
    static const char HEX[] = "0123456789abcdef";
    std::string strOut;
    strOut.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            strOut += c;
            continue;
        }
        strOut += "\\x";
        strOut += HEX[byte >> 4];
        strOut += HEX[byte & 0x0f];
    }
    return strOut;
}
