#pragma once

#include "catalogue/Encryption.h"
#include "catalogue/uCatalogueNode.h"
#include "common/uSignal.h"
#include "common/uXML.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

inline constexpr std::string_view kCatalogueFileName = "UploadServices.enc";

// A catalogue that cannot be used: its document could not be parsed, or a download is no catalogue.
// The message names the file (or address) and what is wrong.
class ECatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The catalogue file the program reads. An update writes to the writable folder, which is not the
// data folder for an installed program; so a copy in the writable folder is the newer one and wins, and
// otherwise the data folder's own file is read.
std::filesystem::path CatalogueFileName();

// Where an update puts the catalogue it downloaded.
std::filesystem::path DownloadedCatalogueFileName();

// The bytes of a catalogue file. Throws EFileError when it cannot be read or is larger than
// kMaxCatalogueSize, checked before anything is read.
std::string ReadCatalogueFile(const std::filesystem::path& fileName);

// Which catalogue file is used. The program's own catalogue runs with the user's accounts, so it is
// used only when signed by a trusted key; a file that a catalogue author names to try it out (a draft)
// is used as it is.
enum class TCatalogueTrust { SignedOnly, UnsignedDraft };

// The lookup helpers shared by the catalogue, the script interpreter and the form builder. None of them
// raises an error: whatever goes wrong inside gives none or the default.

// `node` itself when its name is exactly `name`, otherwise its first child whose name equals `name`
// without regard to letter case; none for a null node.
TXMLNode FindChildNode(const TXMLNode& node, std::string_view name);
// The node's first attribute whose name equals `name` without regard to letter case.
std::optional<TXMLAttribute> FindAttributeNode(const TXMLNode& node, std::string_view name);
// The attribute's value (empty when written empty), or `defaultValue` when there is no such attribute.
std::string GetAttributeValue(const TXMLNode& node, std::string_view name, const std::string& defaultValue);

// What SelectNode finds: a node, an attribute, or nothing.
struct TXMLSelection {
    TXMLNode Node;
    std::optional<TXMLAttribute> Attribute;

    explicit operator bool() const { return static_cast<bool>(Node) || Attribute.has_value(); }
};

// Follows a path of names separated by "/", each segment found by FindChildNode from the node found
// so far. A segment "@name" is an attribute of that node and ends the walk; the rest of the path is
// then ignored.
TXMLSelection SelectNode(const TXMLNode& node, std::string_view path);

// The number of child elements of the document element named exactly "Service".
std::size_t CountServices(const TXMLDocument& document);

// Whether a child of the document element counts as a website: anything but a comment or text of
// blanks (which the parser keeps in an element holding nothing else, as in "<Services>\n</Services>").
bool IsWebsiteEntry(const TXMLNode& child);

// The catalogue document from the bytes of a catalogue file, decrypted with `keyText` (empty:
// DefaultCryptoKey()) and parsed. Throws EContainerError or ECatalogueError naming `sourceName`.
TXMLDocument ParseCatalogue(std::string_view containerBytes, const std::string& sourceName,
                            const TCryptoKey& keyText);

// The website catalogue: which websites exist, and for each its form description (FormBuilder) and
// upload script (Uploader).
//
// The program's catalogue is two documents looked up in order: the user's own websites
// (OwnCatalogueFileName, see ReadOwnCatalogue) and then the installed, signed catalogue, so that an own
// website replaces an installed one of the same name. Own websites come only with an installed
// catalogue: without one every lookup throws, whatever the own file holds.
//
// Lookups may run on any thread while the main thread reloads. A reload replaces both documents whole;
// every node handed out holds a share of the document it came from, so a running upload keeps its
// script for as long as it needs it.
class TUploadXMLInterface {
public:
    // Reads CatalogueFileName() and the user's own websites, and at every reload decides afresh which
    // files those are; the installed catalogue signed only.
    TUploadXMLInterface();
    // Reads this file, now and at every reload.
    TUploadXMLInterface(std::filesystem::path fileName, TCatalogueTrust trust);
    virtual ~TUploadXMLInterface() = default;
    TUploadXMLInterface(const TUploadXMLInterface&) = delete;
    TUploadXMLInterface& operator=(const TUploadXMLInterface&) = delete;

    // Reads, decrypts and parses the catalogue file. A file that cannot be read or is too large
    // (EFileError) or cannot be decrypted (EContainerError) throws and leaves the current documents in
    // use. A document that is not well-formed, or a file that must be signed and is not signed by a
    // trusted key (TrustedSigningKeys), does not throw here: the catalogue then has no document, and
    // every lookup below throws ECatalogueError saying why. Then the user's own websites: a file that is
    // refused or broken leaves them out and says why in OwnCatalogueError, and throws nothing.
    virtual void LoadServices();

    // The first website of that name (compared exactly) among the document element's children that are
    // not comments, whatever their element name, the own websites first; a null node when there is none.
    virtual TCatalogueNode FindService(const std::string& name) const;

    // The "name" of each child of the document element that IsWebsiteEntry, in document order, the own
    // websites first; an empty name for a child without one. Duplicates within a document stay; an
    // installed website that an own one replaces is left out.
    std::vector<std::string> GetServiceNames() const;

    // Whether the website of that name that FindService finds is one of the user's own.
    bool IsOwnService(const std::string& name) const;
    // The names of the user's own websites, as GetServiceNames lists them.
    std::vector<std::string> GetOwnServiceNames() const;

    // The "FormBuilder" and "Uploader" elements (any letter case) of the website's element, which
    // must be named exactly "Service" for them to be found.
    TCatalogueNode GetFormBuilderNode(const std::string& name) const;
    TCatalogueNode GetUploaderNode(const std::string& name) const;

    // The file the last LoadServices read (or tried to read).
    std::filesystem::path FileName() const;
    // The user's own catalogue file the last LoadServices looked for; empty for a catalogue that reads
    // no own websites (a single file).
    std::filesystem::path OwnFileName() const;
    // Why the last LoadServices left the user's own websites out; empty when they are in use or there
    // are none.
    std::string OwnCatalogueError() const;

    // The catalogue as it is now, kept whatever later reloads bring: an upload run reads every row's
    // script from one catalogue from its start to its end.
    std::shared_ptr<const TUploadXMLInterface> Snapshot() const;

    // Told on the main thread after every LoadServices that replaced the document, so that website
    // lists are built afresh.
    TSignal<> Reloaded;

private:
    struct TSnapshotOf {};
    // A catalogue that never reloads, holding `source`'s current document.
    TUploadXMLInterface(TSnapshotOf, const TUploadXMLInterface& source);

    // The current documents, taken together so that a reload cannot come between them.
    struct TDocuments {
        std::shared_ptr<const TXMLDocument> Own; // none without own websites
        std::shared_ptr<const TXMLDocument> Installed;
    };
    // Throws ECatalogueError when there is no installed document.
    TDocuments Documents() const;
    TCatalogueNode SelectInService(const std::string& name, std::string_view path) const;

    const std::optional<std::filesystem::path> FFixedFileName;
    const TCatalogueTrust FTrust = TCatalogueTrust::SignedOnly;
    const bool FReadsOwnWebsites = false;

    mutable std::mutex FLock;
    std::shared_ptr<const TXMLDocument> FDocument; // none after a document that could not be parsed
    std::string FLoadError;                        // why there is no document
    std::filesystem::path FFileName;
    std::shared_ptr<const TXMLDocument> FOwnDocument{}; // none without own websites or with refused ones
    std::string FOwnError{};                            // why the own websites were left out
    std::filesystem::path FOwnFileName{};
};

// The one catalogue of the process, reachable by every part that needs it; none until it is set.
void SetProgramCatalogue(std::shared_ptr<TUploadXMLInterface> catalogue);
std::shared_ptr<TUploadXMLInterface> ProgramCatalogue();

} // namespace quillora
