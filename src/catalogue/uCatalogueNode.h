#pragma once

#include "common/uXML.h"

#include <memory>

namespace quillora {

// An element of the website catalogue together with a share of the document that holds it, so that a
// catalogue reload leaves the element intact for whoever still uses it (a running upload's script).
// A null node means the catalogue has no such element.
struct TCatalogueNode {
    std::shared_ptr<const TXMLDocument> Document;
    TXMLNode Node;

    explicit operator bool() const { return static_cast<bool>(Node); }
};

} // namespace quillora
