#include "tools/common/TextWrap.h"

namespace qx::tools {

namespace {

// The characters of UTF-8 bytes: every byte but a continuation byte.
std::size_t characters(const std::string& text, std::size_t from, std::size_t to)
{
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i)
        count += (static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u ? 1u : 0u;
    return count;
}

} // namespace

std::string wrapAtSpaces(const std::string& text, std::size_t width)
{
    if (width == 0)
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / width);
    std::size_t lineLength = 0;
    bool firstWord = true;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find_first_of(" \n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t length = characters(text, at, end);
        if (!firstWord) {
            const bool fits = lineLength == 0 || lineLength + 1 + length <= width;
            out += fits ? ' ' : '\n';
            lineLength = fits ? lineLength + 1 : 0;
        }
        out.append(text, at, end - at);
        lineLength += length;
        // A line break of the text's own starts a line as it is.
        firstWord = end < text.size() && text[end] == '\n';
        if (firstWord) {
            out += '\n';
            lineLength = 0;
        }
        at = end + 1;
    }
    return out;
}

} // namespace qx::tools
