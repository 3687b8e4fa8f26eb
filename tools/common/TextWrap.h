// Text broken into lines at spaces, for a help column or a terminal's width.
#ifndef QX_TOOLS_COMMON_TEXT_WRAP_H
#define QX_TOOLS_COMMON_TEXT_WRAP_H

#include <cstddef>
#include <string>

namespace qx::tools {

// UTF-8 `text` with a line break in place of the space before each word
// that would take a line past `width` characters; a word longer than
// `width` gets a line of its own, unbroken. Characters are counted, not
// bytes, so that a path or a name in any script breaks where it shows.
// Width 0 leaves the text as it is.
std::string wrapAtSpaces(const std::string& text, std::size_t width);

} // namespace qx::tools

#endif
