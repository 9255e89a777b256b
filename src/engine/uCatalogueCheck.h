#pragma once

#include "common/uXML.h"

#include <string>
#include <vector>

namespace quillora {

// One thing a catalogue author has to mend before publishing.
struct TCatalogueProblem {
    std::string Website; // the website's name; empty when it has none
    std::string Element; // the element the problem is in ("Service", "FormBuilder", "post", ...)
    long Line = 0;       // 0 when unknown
    std::string Message;
};

// "DemoTube: <post> at line 42: unknown attribute "Url"".
std::string FormatProblem(const TCatalogueProblem& problem);

// The keyword names a text reads through "%NAME%" references, in order. Percent-encoded bytes
// ("%C3%A9") are not references.
std::vector<std::string> KeywordReferences(const std::string& text);

// Checks a catalogue document the way the program will use it: every website has a name, a form
// description and a script; its script uses only known commands, post types and attributes; and every
// keyword it reads is set by the upload item, the account or an earlier command.
std::vector<TCatalogueProblem> CheckCatalogue(const TXMLDocument& document);

} // namespace quillora
