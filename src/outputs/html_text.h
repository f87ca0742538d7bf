// Text from outside (reply bytes, port and file names) made safe for an
// HTML page in UTF-8: it can neither end an element or attribute nor start
// one.
#ifndef LINEWATCHER_OUTPUTS_HTML_TEXT_H_
#define LINEWATCHER_OUTPUTS_HTML_TEXT_H_

#include <string>
#include <string_view>

namespace lw {

// "&", "<", ">" and '"' as character references; every other byte as it is.
std::string HtmlEscape(std::string_view utf8);

// A name or message in UTF-8, escaped.
std::string HtmlText(std::u16string_view text);

// Reply characters (each a byte's value) as the page shows them: printable
// ASCII as it is, every other byte as \xHH (ShownBytes); then escaped.
std::string HtmlReplyText(std::u16string_view reply);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_HTML_TEXT_H_
