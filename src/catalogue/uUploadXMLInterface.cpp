/*
 * Reads the encrypted catalogue file, checks its signature, decrypts and parses it, and adds the
 * user's own websites, keeping both as shared, read-only XML documents. LoadServices does the slow
 * work outside the mutex and then swaps both documents in together under FLock. Lookups take both
 * pointers at once through Documents and search them without the lock. Each node they return holds
 * a share of its document, so a later reload does not free it. The free helpers walk nodes and
 * attributes and turn any exception into an empty result. A process-wide slot, guarded by its own
 * mutex, holds the one program catalogue.
 */
#include "catalogue/uUploadXMLInterface.h"

#include "catalogue/uCatalogueSignature.h"
#include "catalogue/uOwnCatalogue.h"
#include "common/uFileUtils.h"
#include "diagnostics/uDebug.h"
#include "settings/uPaths.h"

#include <set>

namespace quillora {
namespace fs = std::filesystem;

namespace {

const std::string kCannotRead = "The website catalogue cannot be read: ";
const std::string kNotLoaded = "The website catalogue is not loaded: ";
constexpr std::string_view kContainerMagic = "BINARYSTREAM";

bool IsComment(const TXMLNode& node) {
    return node.Type() == TXMLNodeType::Comment;
}

// The first website of that name in the document; a null node without a document.
TCatalogueNode FindWebsite(const std::shared_ptr<const TXMLDocument>& document, const std::string& name) {
    if (!document) {
        return {};
    }
    for (const TXMLNode& child : document->Root().Children()) {
        if (IsComment(child)) {
            continue;
        }
        // The attribute name is matched in any letter case, but its value must equal `name`
        // exactly; nodes without attributes, such as text, never match.
        const auto attribute = FindAttributeNode(child, "name");
        if (attribute && attribute->Value == name) {
            return {document, child};
        }
    }
    return {};
}

std::vector<std::string> WebsiteNames(const std::shared_ptr<const TXMLDocument>& document) {
    std::vector<std::string> names;
    if (document) {
        for (const TXMLNode& child : document->Root().Children()) {
            if (IsWebsiteEntry(child)) {
                // A child that is neither a comment nor blank text is listed even without a
                // "name", as an empty string.
                names.push_back(GetAttributeValue(child, "name", ""));
            }
        }
    }
    return names;
}

} // namespace

bool IsWebsiteEntry(const TXMLNode& child) {
    // In "<Services>\n</Services>" the only child is blank text and is not a website;
    // "<Services>x</Services>" has one, named "".
    return !IsComment(child) && !(child.Type() == TXMLNodeType::Text && IsBlank(child.Text()));
}

fs::path CatalogueFileName() {
    const fs::path programCopy = fs::path(GetDataFolder()) / kCatalogueFileName;
    const fs::path downloaded = DownloadedCatalogueFileName();
    std::error_code ignored;
    // When both folders are the same path, the result is the same either way, and the exists call
    // is skipped.
    if (downloaded != programCopy && fs::exists(downloaded, ignored)) {
        return downloaded;
    }
    return programCopy;
}

fs::path DownloadedCatalogueFileName() {
    return fs::path(GetWritableFolder()) / kCatalogueFileName;
}

std::string ReadCatalogueFile(const fs::path& fileName) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(fileName, error);
    // A size that cannot be told is left to the reading, which says why.
    if (!error && size > kMaxCatalogueSize) {
        throw EFileError("\"" + fileName.string() + "\" is " + std::to_string(size) +
                         " bytes, more than the " + std::to_string(kMaxCatalogueSize >> 20) +
                         " MiB a website catalogue may have; it is not a catalogue of this program");
    }
    return ReadWholeFile(fileName);
}

TXMLNode FindChildNode(const TXMLNode& node, std::string_view name) {
    try {
        if (!node) {
            return {};
        }
        // The exact match on the node itself lets a path start with the node's own name, as
        // "Service/FormBuilder" does when it starts at the website element.
        if (node.Name() == name) {
            return node;
        }
        const std::string wanted(name);
        for (const TXMLNode& child : node.Children()) {
            if (SameTextAscii(child.Name(), wanted)) {
                return child;
            }
        }
    } catch (...) {
    }
    return {};
}

std::optional<TXMLAttribute> FindAttributeNode(const TXMLNode& node, std::string_view name) {
    try {
        if (!node) {
            return std::nullopt;
        }
        const std::string wanted(name);
        for (TXMLAttribute& attribute : node.Attributes()) {
            if (SameTextAscii(attribute.Name, wanted)) {
                return std::move(attribute);
            }
        }
    } catch (...) {
    }
    return std::nullopt;
}

std::string GetAttributeValue(const TXMLNode& node, std::string_view name, const std::string& defaultValue) {
    auto attribute = FindAttributeNode(node, name);
    return attribute ? std::move(attribute->Value) : defaultValue;
}

TXMLSelection SelectNode(const TXMLNode& node, std::string_view path) {
    // For "Service/@id": the slash is at 7, the segment "Service" is found, and the rest "@id"
    // returns the attribute. For "Uploader", with no slash, the walk ends after one segment.
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment.starts_with('@')) {
        return {{}, FindAttributeNode(node, segment.substr(1))};
    }
    const TXMLNode found = FindChildNode(node, segment);
    // Stops at the last segment, or at the first segment that finds nothing.
    if (slash == std::string_view::npos || !found) {
        return {found, std::nullopt};
    }
    return SelectNode(found, path.substr(slash + 1));
}

std::size_t CountServices(const TXMLDocument& document) {
    std::size_t count = 0;
    // Only element children count, named exactly "Service"; comments, text and other letter cases
    // do not.
    for (const TXMLNode& child : document.Root().ChildElements()) {
        if (child.Name() == "Service") {
            ++count;
        }
    }
    return count;
}

TXMLDocument ParseCatalogue(std::string_view containerBytes, const std::string& sourceName,
                            const TCryptoKey& keyText) {
    TEncryption encryption;
    encryption.EncryptionRecvKey = keyText;
    // A decryption error is thrown from here as it is; only XML errors are rewrapped below.
    const std::string plain = encryption.Decrypt(containerBytes, sourceName);
    try {
        return TXMLDocument::Parse(plain, sourceName);
    } catch (const EXMLError& error) {
        // An encrypted, uncompressed container read with another key decrypts to noise without an error
        // of its own (with compression the inflating notices).
        const bool noiseIfWrongKey = containerBytes.starts_with(kContainerMagic) &&
                                     containerBytes.size() > kContainerMagic.size() &&
                                     (containerBytes[kContainerMagic.size()] & 3) == 2;
        throw ECatalogueError("The website catalogue is not well-formed XML: " + std::string(error.what()) +
                              (noiseIfWrongKey ? " (or the key is wrong)" : ""));
    }
}

// Own websites, file chosen at each load, signed only; an exception from LoadServices escapes the
// constructor.
TUploadXMLInterface::TUploadXMLInterface() : FReadsOwnWebsites(true) {
    LoadServices();
}

// Reads no own websites, and the trust level is the caller's.
TUploadXMLInterface::TUploadXMLInterface(fs::path fileName, TCatalogueTrust trust)
    : FFixedFileName(std::move(fileName)), FTrust(trust) {
    LoadServices();
}

TUploadXMLInterface::TUploadXMLInterface(TSnapshotOf, const TUploadXMLInterface& source)
    : FFixedFileName(source.FileName()), FTrust(source.FTrust), FReadsOwnWebsites(source.FReadsOwnWebsites) {
    std::lock_guard lock(source.FLock);
    FDocument = source.FDocument;
    FLoadError = source.FLoadError;
    FFileName = source.FFileName;
    FOwnDocument = source.FOwnDocument;
    FOwnError = source.FOwnError;
    FOwnFileName = source.FOwnFileName;
}

std::shared_ptr<const TUploadXMLInterface> TUploadXMLInterface::Snapshot() const {
    // Only a const share is handed out, so nobody can reload the snapshot.
    return std::shared_ptr<const TUploadXMLInterface>(new TUploadXMLInterface(TSnapshotOf{}, *this));
}

void TUploadXMLInterface::LoadServices() {
    const fs::path fileName = FFixedFileName ? *FFixedFileName : CatalogueFileName();
    {
        std::lock_guard lock(FLock);
        // Stored before reading, so FileName() names the file even when reading throws.
        FFileName = fileName;
    }
    std::string bytes;
    try {
        bytes = ReadCatalogueFile(fileName);
    } catch (const EFileError& error) {
        // Thrown before any field changes: the current documents stay in use.
        throw EFileError(kCannotRead + error.what());
    }

    std::shared_ptr<const TXMLDocument> document;
    std::string loadError;
    try {
        if (FTrust == TCatalogueTrust::SignedOnly) {
            // The signature covers the raw bytes and is checked before they are decrypted or
            // parsed.
            VerifySignature(bytes, ReadSignatureFile(fileName), TrustedSigningKeys(), fileName.string());
        }
        // The empty key means the built-in key.
        document = std::make_shared<const TXMLDocument>(ParseCatalogue(bytes, fileName.string(), {}));
    } catch (const EContainerError& error) {
        // Container errors propagate and keep the old documents; only parse and signature errors
        // fall through to replace the document with none.
        throw EContainerError(kCannotRead + error.what());
    } catch (const ECatalogueError& error) {
        // Kept, not thrown: the catalogue is then empty and every lookup reports this.
        loadError = error.what();
        DebugLog(loadError);
    } catch (const ESignatureError& error) {
        // A catalogue is code: one that is not the signer's runs nothing.
        loadError = kNotLoaded + error.what();
        DebugLog(loadError);
    }

    const fs::path ownFileName = FReadsOwnWebsites ? OwnCatalogueFileName() : fs::path();
    std::shared_ptr<const TXMLDocument> ownDocument;
    std::string ownError;
    if (FReadsOwnWebsites) {
        try {
            // An empty optional means there is no own catalogue file, which is not an error.
            if (auto own = ReadOwnCatalogue(ownFileName)) {
                ownDocument = std::make_shared<const TXMLDocument>(std::move(*own));
            }
        } catch (const ECatalogueError& error) {
            // The installed websites stay usable; the front ends report this.
            ownError = error.what();
            DebugLog(ownError);
        }
    }

    {
        // The replaced documents go when their last holder lets go, which may be a running upload.
        std::lock_guard lock(FLock);
        // The old documents move into the locals and are destroyed at return, after the lock is
        // released.
        FDocument.swap(document);
        FLoadError = std::move(loadError);
        FOwnDocument.swap(ownDocument);
        FOwnError = std::move(ownError);
        FOwnFileName = ownFileName;
    }
    Reloaded.Emit();
}

TUploadXMLInterface::TDocuments TUploadXMLInterface::Documents() const {
    std::lock_guard lock(FLock);
    // A missing installed document hides the own websites too: every lookup throws FLoadError.
    if (!FDocument) {
        throw ECatalogueError(FLoadError);
    }
    return {FOwnDocument, FDocument};
}

TCatalogueNode TUploadXMLInterface::FindService(const std::string& name) const {
    const TDocuments documents = Documents();
    // The own document is searched first, so an own website of the same name wins.
    if (TCatalogueNode own = FindWebsite(documents.Own, name)) {
        return own;
    }
    return FindWebsite(documents.Installed, name);
}

std::vector<std::string> TUploadXMLInterface::GetServiceNames() const {
    const TDocuments documents = Documents();
    std::vector<std::string> names = WebsiteNames(documents.Own);
    // Only installed names are filtered; duplicates within the own document stay.
    const std::set<std::string> ownNames(names.begin(), names.end());
    for (std::string& name : WebsiteNames(documents.Installed)) {
        if (!ownNames.contains(name)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

bool TUploadXMLInterface::IsOwnService(const std::string& name) const {
    // Throws like every lookup when no installed document is loaded.
    return static_cast<bool>(FindWebsite(Documents().Own, name));
}

std::vector<std::string> TUploadXMLInterface::GetOwnServiceNames() const {
    return WebsiteNames(Documents().Own);
}

TCatalogueNode TUploadXMLInterface::SelectInService(const std::string& name, std::string_view path) const {
    TCatalogueNode service = FindService(name);
    // A service that is not found gives a null node, which SelectNode turns into nothing.
    const TXMLNode found = SelectNode(service.Node, path).Node;
    if (!found) {
        return {};
    }
    // The document share travels with the node, so it outlives later reloads.
    return {std::move(service.Document), found};
}

TCatalogueNode TUploadXMLInterface::GetFormBuilderNode(const std::string& name) const {
    // The first segment must be the website element's own exact name, so a website element under
    // another name yields nothing.
    return SelectInService(name, "Service/FormBuilder");
}

TCatalogueNode TUploadXMLInterface::GetUploaderNode(const std::string& name) const {
    return SelectInService(name, "Service/Uploader");
}

fs::path TUploadXMLInterface::FileName() const {
    std::lock_guard lock(FLock);
    return FFileName;
}

fs::path TUploadXMLInterface::OwnFileName() const {
    std::lock_guard lock(FLock);
    return FOwnFileName;
}

std::string TUploadXMLInterface::OwnCatalogueError() const {
    std::lock_guard lock(FLock);
    return FOwnError;
}

namespace {

// Function-local statics are created on first use, and that creation is thread-safe.
std::mutex& ProgramCatalogueLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<TUploadXMLInterface>& ProgramCatalogueSlot() {
    static std::shared_ptr<TUploadXMLInterface> catalogue;
    return catalogue;
}

} // namespace

void SetProgramCatalogue(std::shared_ptr<TUploadXMLInterface> catalogue) {
    std::lock_guard lock(ProgramCatalogueLock());
    // The old catalogue ends up in the parameter, which is destroyed only after the lock is
    // released.
    ProgramCatalogueSlot().swap(catalogue);
}

std::shared_ptr<TUploadXMLInterface> ProgramCatalogue() {
    std::lock_guard lock(ProgramCatalogueLock());
    // A copy of the pointer: the caller keeps that catalogue alive even if it is replaced
    // meanwhile.
    return ProgramCatalogueSlot();
}

} // namespace quillora
