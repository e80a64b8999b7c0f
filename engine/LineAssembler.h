#pragma once
#include <cstddef>
#include <string>

// Cuts what a control connection receives into command lines. A line ends
// at CR LF; a lone CR or LF is part of the line. Empty lines are dropped.
// A line longer than MAX_LINE_LENGTH is refused once and the rest of it, up
// to its CR LF, thrown away: without a bound one client could fill the
// server's memory. Knows nothing of sockets: the control socket hands it
// each received chunk and takes the lines out.
class CLineAssembler
{
public:
    static constexpr size_t MAX_LINE_LENGTH = 65536;

    enum class EResult
    {
        None,    // no complete line (yet)
        Line,    // the next line, without its CR LF
        TooLong, // a line over the limit; say so once
    };

    // A NUL ends the text taken from a chunk: system calls end a path at its
    // first NUL, so a NUL left inside a line would let the path that is
    // checked differ from the one that is used. What follows it in the chunk
    // is dropped.
    void AppendChunk(const char* pData, size_t nLength);
    EResult Next(std::string& strLine);
    // Forgets everything received and not yet taken as a line (what came
    // after AUTH TLS in the clear must not be read as commands).
    void Discard();

private:
    bool DiscardLongLine();

    std::string m_strBuffer;
    // TRUE while the rest of an over-long line is being thrown away.
    bool m_bDiscarding = false;
};
