// Line assembly and the parsing of one command line, without sockets.
#include "engine/CommandLine.h"
#include "engine/LineAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EResult = CLineAssembler::EResult;

// What the assembler gives after each chunk: the lines, and "<too long>" for
// each refusal.
std::vector<std::vector<std::string>> Feed(const std::vector<std::string>& chunks)
{
    // One assembler serves all chunks of a case, so a partial line or a skipped rest carries over
    // from one chunk to the next.
    CLineAssembler lines;
    std::vector<std::vector<std::string>> results;
    for (const std::string& strChunk : chunks) {
        lines.AppendChunk(strChunk.data(), strChunk.size());
        // Added even when the chunk completes nothing: {"NO", "OP\r\n"} gives an empty list and
        // then {"NOOP"}, which shows at which chunk a line came out.
        std::vector<std::string>& got = results.emplace_back();
        std::string strLine;
        // One chunk may hold several lines, so Next is called until it has no more to give; only
        // then is the next chunk appended.
        for (EResult result; (result = lines.Next(strLine)) != EResult::None;)
            got.push_back(result == EResult::Line ? strLine : "<too long>");
    }
    return results;
}

TEST(LineAssembler, CutsAtCrLfOnly)
{
    // The strings with a NUL are built with an explicit length, since a plain literal would end at
    // the NUL. In the last case the NUL cuts off "b" and the CR LF behind it, so "RETR a" stays a
    // partial line until the second chunk brings its end.
    const struct
    {
        const char* pName;
        std::vector<std::string> chunks;
        std::vector<std::vector<std::string>> expected;
    } cases[] = {
        {"pipelined in one chunk", {"USER a\r\nNOOP\r\nSYST\r\n"}, {{"USER a", "NOOP", "SYST"}}},
        {"split over two chunks", {"NO", "OP\r\n"}, {{}, {"NOOP"}}},
        {"CR and LF in separate chunks", {"NOOP\r", "\n"}, {{}, {"NOOP"}}},
        {"a lone LF or CR is part of the line", {"NOOP\n", "\r\n", "A\rB\r\n"}, {{}, {"NOOP\n"}, {"A\rB"}}},
        {"empty lines are dropped", {"\r\n\r\n \r\nNOOP\r\n"}, {{" ", "NOOP"}}},
        {"a partial line waits", {"NOOP\r\nSY", "ST\r\n"}, {{"NOOP"}, {"SYST"}}},
        {"a NUL ends the chunk's text", {std::string("NOOP\r\n\0SYST\r\n", 12), "PWD\r\n"}, {{"NOOP"}, {"PWD"}}},
        {"a NUL inside a line", {std::string("RETR a\0b\r\n", 10), "\r\n"}, {{}, {"RETR a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(Feed(c.chunks), c.expected);
    }
}

TEST(LineAssembler, RefusesAnOverlongLineOnceAndSkipsItsRest)
{
    const size_t nMax = CLineAssembler::MAX_LINE_LENGTH;
    // The limit counts the text without its CR LF: nMax characters plus the line end pass, while
    // nMax + 1 are refused even before a line end is seen.
    const std::string strLongest(nMax, 'A');
    const std::string strHuge(nMax + 1, 'A');
    const struct
    {
        const char* pName;
        std::vector<std::string> chunks;
        std::vector<std::vector<std::string>> expected;
    } cases[] = {
        {"the longest line passes", {strLongest + "\r\n"}, {{strLongest}}},
        {"one more is refused, whole", {strHuge + "\r\nNOOP\r\n"}, {{"<too long>", "NOOP"}}},
        {"refused before its end arrives", {strHuge, "more", "\r\nNOOP\r\n"}, {{"<too long>"}, {}, {"NOOP"}}},
        {"a CR at a chunk's end may start the line end", {strHuge + "\r", "\nNOOP\r\n"}, {{"<too long>"}, {"NOOP"}}},
        {"a CR inside the rest ends nothing", {strHuge + "\r", "x\r\n", "NOOP\r\n"}, {{"<too long>"}, {}, {"NOOP"}}},
    };
    // The place of "<too long>" matters as much as its number: it belongs to the chunk that
    // crossed the limit, and later chunks of the same line give an empty list until CR LF ends the
    // skipping.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(Feed(c.chunks), c.expected);
    }
}

TEST(CommandLine, VerbArgumentAndTrace)
{
    // Just one separator is removed after the verb, so "cWd  Two  Spaces " keeps a leading and a
    // trailing space in its argument. The mask has one star per character: "Secret word" gives 11.
    // One literal is split before "abor" because a and b are hex digits and would be read as part
    // of the \xf2 escape.
    const struct
    {
        std::string strLine;
        bool bHasVerb;
        std::string strVerb;
        std::string strArgument;
        std::string strTraced;
    } cases[] = {
        {"NOOP", true, "NOOP", "", "NOOP"},
        {"noop", true, "NOOP", "", "noop"},
        {"USER Bob", true, "USER", "Bob", "USER Bob"},
        {"cWd  Two  Spaces ", true, "CWD", " Two  Spaces ", "cWd  Two  Spaces "},
        {"TYPE A N", true, "TYPE", "A N", "TYPE A N"},
        {"pass Secret word", true, "PASS", "Secret word", "PASS ***********"},
        {"PASS", true, "PASS", "", "PASS"},
        {"PASS ", true, "PASS", "", "PASS "},
        {"PASSWORD x", true, "PASSWORD", "x", "PASSWORD x"},
        {" NOOP", true, "NOOP", "", " NOOP"},
        {"  \t cwd\tsub dir", true, "CWD", "sub dir", "  \t cwd\tsub dir"},
        {"   ", false, "", "", "   "},
        {"\xff\xf4", false, "", "", "\xff\xf4"},
        // Whatever is taken for PASS is masked, however it was written.
        {" PASS secret", true, "PASS", "secret", "PASS ******"},
        {"PASS\tsecret", true, "PASS", "secret", "PASS ******"},
        {"\xff\xf4\xff\xf2PASS secret", true, "PASS", "secret", "PASS ******"},
        {"\xff\xfb\x01pass secret", true, "PASS", "secret", "PASS ******"},
        {"\x01xyzABOR", true, "ABOR", "", "\x01xyzABOR"},
        {"\xff\xf4\xff\xf2"
         "abor",
         true, "ABOR", "",
         "\xff\xf4\xff\xf2"
         "abor"},
        {"ABORT", true, "ABORT", "", "ABORT"},
        {"user \xc3\x84nne", true, "USER", "\xc3\x84nne", "user \xc3\x84nne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strLine);
        // A new object for each case, so no field can hold a value left by the case before.
        SCommandLine line;
        EXPECT_EQ(ParseCommandLine(c.strLine, line), c.bHasVerb);
        // Checked even without a verb, because a line that cannot be parsed is still traced.
        EXPECT_EQ(line.strTraced, c.strTraced);
        if (c.bHasVerb) {
            EXPECT_EQ(line.strVerb, c.strVerb);
            EXPECT_EQ(line.strArgument, c.strArgument);
        }
    }
}

} // namespace
