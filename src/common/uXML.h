#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The library's own types, so that users of this header need not see libxml2.
struct _xmlDoc;
struct _xmlNode;

namespace quillora {

// A document that cannot be read, or whose content is not what its reader expects. The message names
// the file (or the source name given), the line when one is known, and the reason.
class EXMLError : public std::runtime_error {
public:
    // `line` 0 means no line is known.
    EXMLError(const std::string& source, long line, const std::string& reason);

    const std::string& Source() const { return FSource; }
    long Line() const { return FLine; }
    const std::string& Reason() const { return FReason; }

private:
    std::string FSource;
    long FLine;
    std::string FReason;
};

enum class TXMLNodeType { Element, Text, CData, Comment, ProcessingInstruction, EntityReference, Other };

struct TXMLAttribute {
    std::string Name;
    std::string Value;
    bool operator==(const TXMLAttribute&) const = default;
};

// A light handle on one node of a TXMLDocument; valid as long as its document lives. A default-made
// handle is the null node: it tests false and must not be asked anything else. Every text is UTF-8.
class TXMLNode {
public:
    TXMLNode() = default;
    explicit TXMLNode(_xmlNode* node) : FNode(node) {}

    explicit operator bool() const { return FNode != nullptr; }
    bool operator==(const TXMLNode&) const = default;

    TXMLNodeType Type() const;
    bool IsElement() const { return Type() == TXMLNodeType::Element; }
    // The qualified name of an element ("prefix:name"); "#text", "#cdata-section" and "#comment" for
    // those nodes, the target of a processing instruction, the name of an entity reference.
    std::string Name() const;
    // The line of the source document where the node starts; 0 for a node made in memory.
    long Line() const;

    // The element this node is a child of; the null node for the document element.
    TXMLNode Parent() const;

    // Every child node in document order, or only the child elements.
    std::vector<TXMLNode> Children() const;
    std::vector<TXMLNode> ChildElements() const;

    // The attributes in document order. Namespace declarations (xmlns) are not attributes.
    std::vector<TXMLAttribute> Attributes() const;
    // The value of the first attribute whose name equals `name` exactly; none when there is none.
    std::optional<std::string> Attribute(std::string_view name) const;

    // The text of the node and all its descendants, concatenated (an element's character data).
    std::string Text() const;

    // Building. Texts must be UTF-8 without control characters other than tab, CR and LF
    // (std::invalid_argument otherwise), names valid XML names.
    TXMLNode AppendElement(const std::string& name);
    // Replaces the value of an attribute of that name, or appends a new attribute.
    void SetAttribute(const std::string& name, const std::string& value);
    void AppendText(const std::string& text);
    void AppendComment(const std::string& text);
    // Appends a deep copy of a node of any document, with its attributes and descendants.
    TXMLNode AppendCopy(const TXMLNode& node);

private:
    _xmlNode* FNode = nullptr;
};

// How a document becomes bytes: always UTF-8.
struct TXMLWriteOptions {
    // The line <?xml version="1.0" encoding="UTF-8"?> first; without it the output is only the
    // document's top-level nodes, each followed by "\n".
    bool Declaration = true;
    // Line breaks and indentation between elements that hold no text.
    bool Indent = false;
};

class TXMLDocument {
public:
    // Parses the bytes of a document without network access, without loading a DTD or external
    // entities, up to 1 GB (a queue of 200,000 rows is some 120 MB). The encoding the document declares
    // is decoded, whitespace-only text between elements is dropped, comments are kept. `sourceName`
    // names the input in error messages. Throws EXMLError when the document is not well-formed, is
    // larger, or declares entities of its own (the parse stops there).
    static TXMLDocument Parse(std::string_view bytes, const std::string& sourceName);
    // The same for a file; EFileError (common/uFileUtils.h) when it cannot be read.
    static TXMLDocument ParseFile(const std::filesystem::path& path);
    // A new document holding only an empty document element of that name.
    static TXMLDocument Create(const std::string& rootName);

    TXMLNode Root() const;
    std::string Serialize(const TXMLWriteOptions& options = {}) const;

private:
    struct TDeleter {
        void operator()(_xmlDoc* document) const;
    };
    explicit TXMLDocument(_xmlDoc* document) : FDocument(document) {}

    std::unique_ptr<_xmlDoc, TDeleter> FDocument;
};

} // namespace quillora
