/*
 * Reads a text file into numbered lines of comma-separated fields. readVariablesFile takes one
 * line at a time from readLine, has variableFields strip the comment and split the rest, and keeps
 * the lines that have fields.
 */
#include "tools/common/VariablesFile.h"

#include "tools/common/Utf8File.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qx::tools {

namespace {

std::string trimmed(const std::string& text)
{
    const char* const blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The next line without its end, or false at the end of the file.
bool readLine(std::FILE* file, std::string* line)
{
    line->clear();
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        *line += static_cast<char>(c);
    // A last line without a newline still counts: "a\nb" gives two lines, "a\n" only one.
    return c != EOF || !line->empty();
}

} // namespace

std::vector<std::string> variableFields(std::string line)
{
    line = trimmed(line.substr(0, line.find('#')));
    std::vector<std::string> fields;
    if (line.empty())
        return fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        // Without a further comma the length is npos - start, which substr cuts to the rest of the
        // line. "a,,b" gives a, an empty field and b.
        fields.push_back(trimmed(line.substr(start, comma - start)));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

Result<std::vector<VariableLine>> readVariablesFile(const std::string& path)
{
    // Binary mode leaves the \r of a CRLF line end in the text; trimmed removes it with the
    // blanks.
    const File file = openFile(path, "rb");
    if (!file)
        return failure(path + ": cannot read the variables file: " + std::strerror(errno));
    std::vector<VariableLine> lines;
    std::string text;
    for (int number = 1; readLine(file.get(), &text); ++number) {
        if (number == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        std::vector<std::string> fields = variableFields(text);
        if (!fields.empty())
            lines.push_back(VariableLine{number, std::move(fields)});
    }
    // readLine stops alike at the end of the file and at a read error, so ferror has to tell a
    // complete list from one cut short.
    if (std::ferror(file.get()))
        return failure(path + ": cannot read the variables file: " + std::strerror(errno));
    return lines;
}

} // namespace qx::tools
