#pragma once

#include <string>

#include "xml/XmlText.h"

namespace xml {

// The encoding a document names for itself in its first chunk: the "encoding" of an XML
// declaration at offset 0, or the charset of an HTML <meta http-equiv="Content-Type">
// before </head>. Empty when there is none (a syntax error ends the search too).
std::string FindDeclaredEncoding(Text chunk);

}  // namespace xml
