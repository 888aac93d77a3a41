#pragma once

#include <QString>

namespace parlavox {

// The plain text of a message as libpurple delivers it (HTML: escaped plain
// text, or a whole XHTML-IM <html><body> element). Tags and comments are
// dropped, the content of head, style, script and title elements too;
// character references are decoded (a well-formed named one that is not
// known is dropped rather than read out); <br>, a raw line break and block
// elements such as <p>, <div> and <li> become carriage return and line feed;
// runs of white space become one blank and the ends are trimmed. Text that is
// not markup, such as a lone "<" or "&", is kept. Never fails.
QString purpleHtmlToText(const QString& html);

} // namespace parlavox
