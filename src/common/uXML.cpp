/*
 * Wraps libxml2 for reading and writing the program's XML. Parse checks the size, parses from
 * memory with network and external loads refused, stops at any entity declaration and turns the
 * first captured error into an EXMLError. TXMLNode reads names, attributes and text, and builds
 * elements, attributes, text and comments after checking their text; Serialize writes the tree to
 * a UTF-8 string. Errors raised meanwhile go to a per-thread capture instead of standard error,
 * and libxml2 is set up once before the first parse or creation. A document owns its tree, and
 * nodes are views into it.
 */
#include "common/uXML.h"

#include "common/uFileUtils.h"

#include <algorithm>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <mutex>
#include <utility>

namespace quillora {

namespace {

// XML_PARSE_HUGE lifts libxml2's fixed limits (10 MB of text, names and look-ahead), which a queue of
// some 12,000 rows already passes. What those limits guard against is kept out otherwise: a document
// stops at its first entity declaration, and no document is larger than kMaxDocumentBytes.
const int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
// Far above any real document: a queue of a million rows is some 600 MB.
constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 30;

// Nothing is ever fetched on behalf of a document (no DTD, no external entity), whatever a parse asks.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    // Returning null makes every external load fail, and the loader is installed process-wide, so
    // it applies to every parse.
    return nullptr;
}

// Both Parse and Create call this; call_once runs the setup once even when several threads arrive
// at the same time.
void InitialiseLibxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
    });
}

// The first error libxml2 raised while the capture was active.
struct TCapturedError {
    bool Raised = false;
    long Line = 0;
    std::string Message;
};

// Installed as libxml2's structured handler with a TCapturedError as its context; it keeps the
// first error of level XML_ERR_ERROR or above and ignores warnings and every later error.
void CaptureStructuredError(void* context, xmlErrorPtr error) {
    auto* captured = static_cast<TCapturedError*>(context);
    if (captured->Raised || error == nullptr || error->level < XML_ERR_ERROR) {
        return;
    }
    captured->Raised = true;
    captured->Line = error->line;
    captured->Message = error->message != nullptr ? error->message : "unknown error";
    // Trailing newlines and spaces are trimmed so the message fits on one line inside EXMLError's
    // text.
    while (!captured->Message.empty() &&
           (captured->Message.back() == '\n' || captured->Message.back() == ' ')) {
        captured->Message.pop_back();
    }
}

// Swallows libxml2's unstructured messages so none reaches standard error.
void IgnoreGenericError(void*, const char*, ...) {}

// libxml2 keeps its error handlers per thread; while one of these lives, every error raised on this
// thread lands in `Error` instead of on standard error, and the previous handlers come back after.
class TErrorCapture {
public:
    // The current thread's handlers and contexts are saved first so the destructor can put them
    // back.
    TErrorCapture()
        : FOldStructured(xmlStructuredError), FOldStructuredContext(xmlStructuredErrorContext),
          FOldGeneric(xmlGenericError), FOldGenericContext(xmlGenericErrorContext) {
        // The context is the address of Error, which CaptureStructuredError fills; Error is
        // already constructed when this body runs.
        xmlSetStructuredErrorFunc(&Error, CaptureStructuredError);
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    }
    // Restoring in the destructor brings the old handlers back even when a parse or save throws.
    ~TErrorCapture() {
        xmlSetStructuredErrorFunc(FOldStructuredContext, FOldStructured);
        xmlSetGenericErrorFunc(FOldGenericContext, FOldGeneric);
    }
    TErrorCapture(const TErrorCapture&) = delete;
    TErrorCapture& operator=(const TErrorCapture&) = delete;

    TCapturedError Error;

private:
    xmlStructuredErrorFunc FOldStructured;
    void* FOldStructuredContext;
    xmlGenericErrorFunc FOldGeneric;
    void* FOldGenericContext;
};

// Views the string's bytes as libxml2's unsigned character type; valid only while the string lives
// unchanged.
const xmlChar* XmlText(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::string FromXmlText(const xmlChar* text) {
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Takes ownership of a string that libxml2 allocated.
std::string TakeXmlText(xmlChar* text) {
    // Copies first, then frees with libxml2's allocator.
    std::string result = FromXmlText(text);
    xmlFree(text);
    return result;
}

// UTF-8 without the control characters that XML 1.0 cannot carry, so that what is written reads back.
void RequireXmlText(const std::string& text) {
    // Only tab, newline and carriage return are allowed below 0x20. The cast keeps bytes from 0x80
    // up, which belong to UTF-8 sequences, from counting as controls where char is signed. For
    // example, "a\x01b" is refused and "a\tb" is kept.
    const bool hasControl = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    // xmlCheckUTF8 returns 0 for a malformed sequence, such as a lone continuation byte.
    if (hasControl || xmlCheckUTF8(XmlText(text)) == 0) {
        throw std::invalid_argument("Not a valid XML text (UTF-8 without control characters): \"" + text +
                                    "\"");
    }
}

void RequireName(const std::string& name) {
    RequireXmlText(name);
    // xmlValidateName returns 0 for a valid name, with no surrounding space allowed; "row" passes,
    // while "1row" and "a b" do not.
    if (xmlValidateName(XmlText(name), 0) != 0) {
        throw std::invalid_argument("\"" + name + "\" is not a valid XML name");
    }
}

// Prefix xml and name lang give "xml:lang"; without a namespace only the local name is given, so
// lookups by name use the prefixed form.
std::string QualifiedName(const xmlChar* prefix, const xmlChar* name) {
    if (prefix == nullptr) {
        return FromXmlText(name);
    }
    return FromXmlText(prefix) + ":" + FromXmlText(name);
}

struct TParserCtxtDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// Entity references are expanded whenever a text is read, and XML_PARSE_HUGE takes away libxml2's
// check of their growth; none of our documents needs an entity of its own. The parse stops at the
// first declaration, before any reference can be expanded.
void StopAtEntity(xmlParserCtxt* context) {
    *static_cast<bool*>(context->_private) = true;
    // The flag written just before lets Parse tell this stop from other failures; xmlStopParser
    // ends the parse here, before any reference is expanded.
    xmlStopParser(context);
}

// The SAX entity declaration handler; its first argument is taken as the parser context.
void StopAtEntityDecl(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    StopAtEntity(static_cast<xmlParserCtxt*>(context));
}

// The same for unparsed (NDATA) entity declarations, so neither kind gets through.
void StopAtUnparsedEntityDecl(void* context, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    StopAtEntity(static_cast<xmlParserCtxt*>(context));
}

} // namespace

EXMLError::EXMLError(const std::string& source, long line, const std::string& reason)
    : std::runtime_error("Error in \"" + source + "\"" +
                         (line > 0 ? " at line " + std::to_string(line) : "") + ": " + reason),
      FSource(source), FLine(line), FReason(reason) {}

TXMLNodeType TXMLNode::Type() const {
    // Maps the libxml2 node kinds the program reads; documents, attributes, DTD parts and the rest
    // come out as Other.
    switch (FNode->type) {
    case XML_ELEMENT_NODE:
        return TXMLNodeType::Element;
    case XML_TEXT_NODE:
        return TXMLNodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return TXMLNodeType::CData;
    case XML_COMMENT_NODE:
        return TXMLNodeType::Comment;
    case XML_PI_NODE:
        return TXMLNodeType::ProcessingInstruction;
    case XML_ENTITY_REF_NODE:
        return TXMLNodeType::EntityReference;
    default:
        return TXMLNodeType::Other;
    }
}

std::string TXMLNode::Name() const {
    switch (Type()) {
    case TXMLNodeType::Element:
        // The prefix comes from the element's namespace, so an element written as "q:item" keeps
        // that name.
        return QualifiedName(FNode->ns != nullptr ? FNode->ns->prefix : nullptr, FNode->name);
    case TXMLNodeType::Text:
        return "#text";
    case TXMLNodeType::CData:
        return "#cdata-section";
    case TXMLNodeType::Comment:
        return "#comment";
    // Processing instructions, entity references and Other nodes give libxml2's own name, such as
    // a processing instruction's target.
    default:
        return FromXmlText(FNode->name);
    }
}

long TXMLNode::Line() const {
    // xmlGetLineNo gives -1 when it has no line; 0 stands for unknown, which EXMLError leaves out
    // of its text.
    const long line = xmlGetLineNo(FNode);
    return line > 0 ? line : 0;
}

TXMLNode TXMLNode::Parent() const {
    xmlNode* parent = FNode->parent;
    // The root's parent is the document node, not an element, so Root().Parent() is the null node.
    return TXMLNode(parent != nullptr && parent->type == XML_ELEMENT_NODE ? parent : nullptr);
}

std::vector<TXMLNode> TXMLNode::Children() const {
    std::vector<TXMLNode> children;
    // Every kind of child in document order, texts and comments included; ChildElements below
    // keeps only elements.
    for (xmlNode* child = FNode->children; child != nullptr; child = child->next) {
        children.emplace_back(child);
    }
    return children;
}

std::vector<TXMLNode> TXMLNode::ChildElements() const {
    std::vector<TXMLNode> elements;
    for (xmlNode* child = FNode->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            elements.emplace_back(child);
        }
    }
    return elements;
}

namespace {

// Most values are one text, read where it stands; others are put together by the library.
std::string AttributeText(xmlAttr* attribute) {
    const xmlNode* child = attribute->children;
    // An attribute whose value is one text node is read directly; entity references or several
    // parts make libxml2 build the value, which is freed after copying.
    if (child != nullptr && child->next == nullptr && child->type == XML_TEXT_NODE) {
        return FromXmlText(child->content);
    }
    return TakeXmlText(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)));
}

} // namespace

std::vector<TXMLAttribute> TXMLNode::Attributes() const {
    std::vector<TXMLAttribute> attributes;
    if (FNode->type != XML_ELEMENT_NODE) {
        return attributes;
    }
    std::size_t count = 0;
    for (const xmlAttr* attribute = FNode->properties; attribute != nullptr; attribute = attribute->next) {
        ++count;
    }
    attributes.reserve(count);
    for (xmlAttr* attribute = FNode->properties; attribute != nullptr; attribute = attribute->next) {
        attributes.push_back(
            {QualifiedName(attribute->ns != nullptr ? attribute->ns->prefix : nullptr, attribute->name),
             AttributeText(attribute)});
    }
    return attributes;
}

std::optional<std::string> TXMLNode::Attribute(std::string_view name) const {
    // The name is matched as Attributes gives it, prefix included, and the first match wins; its
    // value is moved out of the temporary list.
    for (TXMLAttribute& attribute : Attributes()) {
        if (attribute.Name == name) {
            return std::move(attribute.Value);
        }
    }
    return std::nullopt;
}

std::string TXMLNode::Text() const {
    // For an element, libxml2 joins the text of all its descendants; the string it allocates is
    // freed after copying.
    return TakeXmlText(xmlNodeGetContent(FNode));
}

TXMLNode TXMLNode::AppendElement(const std::string& name) {
    // Validated before anything is built, so a bad name throws with the tree unchanged.
    RequireName(name);
    // The element has no namespace and belongs to this node's document.
    xmlNode* child = xmlNewDocNode(FNode->doc, nullptr, XmlText(name), nullptr);
    if (child == nullptr) {
        throw std::bad_alloc();
    }
    return TXMLNode(xmlAddChild(FNode, child));
}

TXMLNode TXMLNode::AppendCopy(const TXMLNode& node) {
    // A recursive copy (third argument 1) made in this node's document, so a node from another
    // document can be appended.
    xmlNode* copy = xmlDocCopyNode(node.FNode, FNode->doc, 1);
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    return TXMLNode(xmlAddChild(FNode, copy));
}

void TXMLNode::SetAttribute(const std::string& name, const std::string& value) {
    RequireName(name);
    RequireXmlText(value);
    // xmlSetProp replaces the value when the attribute already exists; null means it could not be
    // set.
    if (xmlSetProp(FNode, XmlText(name), XmlText(value)) == nullptr) {
        throw std::bad_alloc();
    }
}

void TXMLNode::AppendText(const std::string& text) {
    RequireXmlText(text);
    // The length is passed, so libxml2 does not look for a terminating zero.
    xmlNodeAddContentLen(FNode, XmlText(text), static_cast<int>(text.size()));
}

void TXMLNode::AppendComment(const std::string& text) {
    RequireXmlText(text);
    // XML forbids "--" inside a comment, and a final "-" would close as "--->": the text "a-"
    // would be written <!--a--->.
    if (text.find("--") != std::string::npos || (!text.empty() && text.back() == '-')) {
        throw std::invalid_argument("A comment cannot hold \"--\" or end in \"-\": \"" + text + "\"");
    }
    xmlNode* comment = xmlNewDocComment(FNode->doc, XmlText(text));
    if (comment == nullptr) {
        throw std::bad_alloc();
    }
    xmlAddChild(FNode, comment);
}

void TXMLDocument::TDeleter::operator()(_xmlDoc* document) const {
    xmlFreeDoc(document);
}

// Checks the size, parses while watching for entity declarations, then turns each failure into an
// EXMLError naming sourceName.
TXMLDocument TXMLDocument::Parse(std::string_view bytes, const std::string& sourceName) {
    InitialiseLibxml();
    if (bytes.empty()) {
        throw EXMLError(sourceName, 0, "the document is empty");
    }
    // With a limit of 1 << 30 bytes the message says 1024 MB, and every accepted size fits the int
    // that the parser context takes.
    if (bytes.size() > kMaxDocumentBytes) {
        throw EXMLError(sourceName, 0,
                        "the document is larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MB");
    }
    // Installed before the context is made and the parse runs, so everything libxml2 raises on
    // this thread from here on is captured.
    TErrorCapture capture;
    const std::unique_ptr<xmlParserCtxt, TParserCtxtDeleter> context(
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
    if (!context) {
        throw std::bad_alloc();
    }
    xmlCtxtUseOptions(context.get(), kParseOptions);
    bool declaresEntities = false;
    // The flag is a local of this call; the parse ends before Parse returns, so the pointer never
    // outlives it.
    context->_private = &declaresEntities;
    // Only the two declaration handlers are replaced; the rest of the handler table is left as it
    // is.
    context->sax->entityDecl = StopAtEntityDecl;
    context->sax->unparsedEntityDecl = StopAtUnparsedEntityDecl;
    xmlParseDocument(context.get());
    // The tree is owned at once, so each throw below frees whatever part was built.
    TXMLDocument document(std::exchange(context->myDoc, nullptr));
    // Checked before the captured error so that the entity declaration is the reason given,
    // whatever else the stop raised.
    if (declaresEntities) {
        throw EXMLError(sourceName, 0,
                        "the document declares entities (<!ENTITY> in its DOCTYPE), which it may "
                        "not; it is not read");
    }
    // The first captured error carries its own line.
    if (capture.Error.Raised) {
        throw EXMLError(sourceName, capture.Error.Line, capture.Error.Message);
    }
    // Catches failures that raised no captured error: a document not well-formed, no tree, or no
    // root element.
    if (!context->wellFormed || !document.FDocument || document.Root() == TXMLNode()) {
        throw EXMLError(sourceName, 0, "the document cannot be read");
    }
    return document;
}

TXMLDocument TXMLDocument::ParseFile(const std::filesystem::path& path) {
    // The path's text names the source in any EXMLError.
    return Parse(ReadWholeFile(path), path.string());
}

TXMLDocument TXMLDocument::Create(const std::string& rootName) {
    InitialiseLibxml();
    RequireName(rootName);
    TXMLDocument document(xmlNewDoc(XmlText("1.0")));
    if (!document.FDocument) {
        throw std::bad_alloc();
    }
    xmlNode* root = xmlNewDocNode(document.FDocument.get(), nullptr, XmlText(rootName), nullptr);
    if (root == nullptr) {
        throw std::bad_alloc();
    }
    xmlDocSetRootElement(document.FDocument.get(), root);
    return document;
}

// A document without a root gives the null node, which Parse rejects.
TXMLNode TXMLDocument::Root() const {
    return TXMLNode(xmlDocGetRootElement(FDocument.get()));
}

std::string TXMLDocument::Serialize(const TXMLWriteOptions& options) const {
    // Captures errors so that a failure while saving can report libxml2's message.
    TErrorCapture capture;
    // The buffer is freed on every path; only the text copied from it is returned.
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer) {
        throw std::bad_alloc();
    }
    // XML_SAVE_AS_XML writes XML syntax; the declaration and the indentation follow the options.
    int saveOptions = XML_SAVE_AS_XML;
    if (!options.Declaration) {
        saveOptions |= XML_SAVE_NO_DECL;
    }
    if (options.Indent) {
        saveOptions |= XML_SAVE_FORMAT;
    }
    // The save context writes UTF-8 into the buffer and must be closed before the buffer holds
    // everything.
    xmlSaveCtxtPtr context = xmlSaveToBuffer(buffer.get(), "UTF-8", saveOptions);
    if (context == nullptr) {
        throw std::bad_alloc();
    }
    xmlSaveDoc(context, FDocument.get());
    // xmlSaveClose flushes and reports failure with a negative result; a captured error fails the
    // write too.
    if (xmlSaveClose(context) < 0 || capture.Error.Raised) {
        throw std::runtime_error("Cannot write the XML document: " + capture.Error.Message);
    }
    // Copied by the buffer's length, not up to a terminating zero.
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

} // namespace quillora
