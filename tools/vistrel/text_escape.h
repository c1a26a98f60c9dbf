// The escaping of texts in the tool's tab-separated output.
#ifndef VISTREL_TOOLS_VISTREL_TEXT_ESCAPE_H_
#define VISTREL_TOOLS_VISTREL_TEXT_ESCAPE_H_

#include <string>

namespace vistrel {
namespace tool {

// Backslash, tab, newline and carriage return become \\, \t, \n and \r; the
// other control bytes (below 0x20, and 0x7F) become \xHH with upper-case hex
// digits. Every other byte, UTF-8 sequences included, is kept as it is, so
// the result holds no tab and no line break.
std::string EscapeText(const std::string& text);

}  // namespace tool
}  // namespace vistrel

#endif  // VISTREL_TOOLS_VISTREL_TEXT_ESCAPE_H_
