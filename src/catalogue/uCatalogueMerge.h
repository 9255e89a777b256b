#pragma once

#include "common/uXML.h"

#include <string>
#include <vector>

namespace quillora {

// One catalogue document.
struct TCatalogueSource {
    TXMLDocument Document;
    std::string Name; // the file it came from, for messages
};

// One catalogue made of the websites of several, in their order, under the first one's document
// element; comments between websites are left out. Throws ECatalogueError when two of them hold a
// website of the same name, since only the first would ever be used.
TXMLDocument MergeCatalogues(const std::vector<TCatalogueSource>& sources);

} // namespace quillora
