/*
 * Builds one catalogue by copying each source's website elements, in order, under a root named
 * like the first source's, or "Services" when there are no sources.
 */
#include "catalogue/uCatalogueMerge.h"

#include "catalogue/uUploadXMLInterface.h"

#include <map>

namespace quillora {

TXMLDocument MergeCatalogues(const std::vector<TCatalogueSource>& sources) {
    TXMLDocument merged =
        TXMLDocument::Create(sources.empty() ? "Services" : sources.front().Document.Root().Name());
    std::map<std::string, std::string> seenIn; // website name → the file that holds it
    for (const TCatalogueSource& source : sources) {
        for (const TXMLNode& website : source.Document.Root().ChildElements()) {
            const std::string name = GetAttributeValue(website, "name", "");
            // emplace keeps the first file for a name, which the error then names; websites
            // without a name attribute all share "" and so collide.
            if (const auto [earlier, isNew] = seenIn.emplace(name, source.Name); !isNew) {
                throw ECatalogueError("The website \"" + name + "\" is in both " + earlier->second + " and " +
                                      source.Name + "; only the first would be used. Rename or remove one.");
            }
            merged.Root().AppendCopy(website);
        }
    }
    return merged;
}

} // namespace quillora
