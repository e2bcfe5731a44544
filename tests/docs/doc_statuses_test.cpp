// The status tables of docs/linux-cards.md and lorvan-cards.conf(5) against
// the library's own (driver/lorvan_status.h): every status, its name, what it
// means and what to do, word for word once the markup is taken off, and no
// status that the library does not have.

#include "lorvan_status.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lorvan::status::kStatuses;

std::string SourceFile(const std::string& relative)
{
    std::ifstream in(std::string(CARDBENCH_SOURCE_DIR) + "/" + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

// The words of a Markdown table cell: no code spans, a link's text alone, and
// without the *(stderr ...)* mark, which says only that the card is also
// named on standard error.
std::string MarkdownText(std::string cell)
{
    if (const auto mark = cell.find(" *(stderr"); mark != std::string::npos) {
        const auto close = cell.find(")*", mark);
        if (close != std::string::npos)
            cell.erase(mark, close + 2 - mark);
    }
    std::string text;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '`')
            continue;
        if (cell[i] == ']' && i + 1 < cell.size() && cell[i + 1] == '(') {
            i = cell.find(')', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        if (cell[i] != '[')
            text += cell[i];
    }
    return Trim(text);
}

struct DocRow {
    std::string name, text, hint;
};

// The rows "| N | name | meaning | what to do |" of the "## Statuses" section.
std::map<unsigned, DocRow> MarkdownStatuses(const std::string& page)
{
    std::map<unsigned, DocRow> rows;
    bool inSection = false;
    for (const std::string& line : Lines(page)) {
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Statuses";
        if (!inSection || line.size() < 3 || line[0] != '|' || !std::isdigit(static_cast<unsigned char>(line[2])))
            continue;
        std::vector<std::string> cells;
        std::size_t from = 1;
        for (std::size_t bar; (bar = line.find(" |", from)) != std::string::npos; from = bar + 2)
            cells.push_back(Trim(std::string_view(line).substr(from, bar - from)));
        EXPECT_EQ(cells.size(), 4u) << line;
        if (cells.size() != 4)
            continue;
        const unsigned number = std::stoul(cells[0]);
        EXPECT_FALSE(rows.count(number)) << "status " << number << " listed twice";
        rows[number] = {MarkdownText(cells[1]), MarkdownText(cells[2]), MarkdownText(cells[3])};
    }
    return rows;
}

// The arguments of a font macro line (after the macro's name): space
// separated, or in double quotes.
std::vector<std::string> MacroArguments(std::string_view rest)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        if (rest[i] == '"') {
            for (++i; i < rest.size() && rest[i] != '"'; ++i)
                argument += rest[i];
            ++i;
        } else {
            for (; i < rest.size() && rest[i] != ' '; ++i)
                argument += rest[i];
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// The words a man page line shows: the font macros' arguments (.B, .I
// joined by spaces; .BR, .RB, .IR, .RI alternate fonts with nothing between)
// and the escapes the pages use. Anything else fails the test rather than
// being read wrongly.
std::string RoffText(const std::string& line)
{
    std::string source = line;
    if (!line.empty() && line[0] == '.') {
        const auto space = line.find(' ');
        const std::string macro = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        const auto arguments = MacroArguments(space == std::string::npos ? "" : std::string_view(line).substr(space));
        const bool alternating = macro == "BR" || macro == "RB" || macro == "IR" || macro == "RI" || macro == "BI" ||
                                 macro == "IB";
        if (!alternating && macro != "B" && macro != "I") {
            ADD_FAILURE() << "a macro this test does not read in a status: " << line;
            return "";
        }
        source.clear();
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (i && !alternating)
                source += ' ';
            source += arguments[i];
        }
    }
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '\\') {
            text += source[i];
            continue;
        }
        const std::string_view rest = std::string_view(source).substr(i + 1);
        if (rest.rfind("-", 0) == 0) {
            text += '-';
            i += 1;
        } else if (rest.rfind("&", 0) == 0 || rest.rfind("%", 0) == 0) {
            i += 1;
        } else if (rest.rfind("e", 0) == 0) {
            text += '\\';
            i += 1;
        } else if (rest.rfind("(aq", 0) == 0) {
            text += '\'';
            i += 3;
        } else if (rest.size() >= 2 && rest[0] == 'f') {
            i += 2; // a font change
        } else {
            ADD_FAILURE() << "an escape this test does not read in a status: " << line;
            return "";
        }
    }
    return text;
}

// The .TP entries of the STATUSES section, each as its tag and its body, as
// one line of text each.
std::map<unsigned, std::pair<std::string, std::string>> ManStatuses(const std::string& page)
{
    std::map<unsigned, std::pair<std::string, std::string>> entries;
    bool inSection = false;
    std::vector<std::vector<std::string>> raw; // each entry's lines after its .TP
    for (const std::string& line : Lines(page)) {
        if (line.rfind(".SH", 0) == 0) {
            inSection = line == ".SH STATUSES";
            continue;
        }
        if (!inSection)
            continue;
        if (line == ".TP")
            raw.emplace_back();
        else if (!raw.empty())
            raw.back().push_back(line);
    }
    for (const auto& lines : raw) {
        EXPECT_GE(lines.size(), 2u) << "a status with no text";
        if (lines.size() < 2)
            continue;
        const std::string tag = RoffText(lines[0]);
        std::string body;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (i > 1)
                body += ' ';
            body += RoffText(lines[i]);
        }
        const unsigned number = std::stoul(tag);
        EXPECT_FALSE(entries.count(number)) << "status " << number << " listed twice";
        entries[number] = {tag, body};
    }
    return entries;
}

TEST(DocStatuses, LinuxCardsTableSaysWhatTheLibrarySays)
{
    const auto rows = MarkdownStatuses(SourceFile("docs/linux-cards.md"));
    for (const auto& [number, row] : rows)
        EXPECT_NE(lorvan::status::Find(number), nullptr) << "docs/linux-cards.md lists status " << number
                                                         << ", which the library does not have";
    for (const auto& status : kStatuses) {
        SCOPED_TRACE("status " + std::to_string(status.number));
        const auto row = rows.find(status.number);
        ASSERT_NE(row, rows.end()) << "missing from docs/linux-cards.md";
        EXPECT_EQ(row->second.name, status.name);
        EXPECT_EQ(row->second.text, status.text);
        EXPECT_EQ(row->second.hint, status.hint);
    }
}

TEST(DocStatuses, CardsConfManualPageSaysWhatTheLibrarySays)
{
    const auto entries = ManStatuses(SourceFile("docs/man/lorvan-cards.conf.5"));
    for (const auto& [number, entry] : entries)
        EXPECT_NE(lorvan::status::Find(number), nullptr) << "lorvan-cards.conf.5 lists status " << number
                                                         << ", which the library does not have";
    for (const auto& status : kStatuses) {
        SCOPED_TRACE("status " + std::to_string(status.number));
        const auto entry = entries.find(status.number);
        ASSERT_NE(entry, entries.end()) << "missing from lorvan-cards.conf.5";
        EXPECT_EQ(entry->second.first, std::to_string(status.number) + " (" + status.name + ")");
        EXPECT_EQ(entry->second.second, std::string(status.text) + ": " + status.hint + ".");
    }
}

// The markup readers above, on the forms the pages use: a fault here would
// let a drifted page through or fail a true one.
TEST(DocStatuses, MarkupIsTakenOffAsThePagesRenderIt)
{
    EXPECT_EQ(MarkdownText("check `bar=` against [the ports](#ports) *(stderr, once per cause)*"),
              "check bar= against the ports");
    EXPECT_EQ(RoffText(".BR \\%lorvan\\-run 's"), "lorvan-run's");
    EXPECT_EQ(RoffText(".B \"lorvan\\-udev\\-rules \\-\\-force\" ADDRESS"), "lorvan-udev-rules --force ADDRESS");
    EXPECT_EQ(RoffText(".RB ( \"lspci \\-v\" ):"), "(lspci -v):");
    EXPECT_EQ(RoffText("the \\fBack=\\fR of the card\\(aqs"), "the ack= of the card's");
}

} // namespace
