/*
 * Implements the "catalogue" commands: listing website names, packing XML into an encrypted
 * container with an optional signature, making signing key pairs, verifying signatures, unpacking,
 * checking a document for problems, and downloading updates. The option helpers validate their
 * values and throw TUsageError, so main reports bad values with exit code 2. Packing parses or
 * merges the inputs before encrypting, writes the container and then the signature file over the
 * same bytes. The update command runs TCatalogueUpdater with a console observer that draws
 * progress and keeps the final result for ReportUpdate to turn into text and an exit code.
 */
#include "catalogue/Encryption.h"
#include "catalogue/uCatalogueMerge.h"
#include "catalogue/uCatalogueSignature.h"
#include "catalogue/uOwnCatalogue.h"
#include "catalogue/uServiceUpdater.h"
#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uJson.h"
#include "common/uFileUtils.h"
#include "common/uMainThread.h"
#include "dataentry/uFormBuilder.h"
#include "engine/uCatalogueCheck.h"
#include "localization/uLanguage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <iostream>
#include <limits>
#include <map>
#include <optional>

namespace quillora::cli {
namespace {

// Shown when the translation of the failure message comes back empty.
const std::string kFailedToUpdateFallback = "The website list could not be updated.";

// The FILE argument, or the program's own catalogue.
std::filesystem::path CatalogueArgument(const TParsedArguments& parsed) {
    // At most one positional is allowed, so any second FILE is a usage error.
    const TArguments& positionals = parsed.Positionals({}, 1);
    return positionals.empty() ? CatalogueFileName() : std::filesystem::path(positionals.front());
}

TCryptoKey KeyOption(const TParsedArguments& parsed) {
    // When --key is absent this yields an empty key and no check is made.
    const TCryptoKey key = parsed.Value("--key").value_or("");
    const bool hex = std::all_of(key.begin(), key.end(),
                                 [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    // Needs two or more hexadecimal digits: "ab" passes, while "a" and "zz" are usage errors.
    if (parsed.Has("--key") && (key.size() < 2 || !hex)) {
        throw TUsageError("--key needs a key of hexadecimal digits, not \"" + key + "\"");
    }
    return key;
}

TEncryptionMethod MethodOption(const TParsedArguments& parsed) {
    // Maps the names users type to methods, so "aes" selects tetRijndael; without --method,
    // twofish is used.
    static const std::map<std::string, TEncryptionMethod> kMethods = {
        {"twofish", tetTwoFish}, {"blowfish", tetBlowfish}, {"aes", tetRijndael}, {"none", tetNone}};
    const std::string name = parsed.Value("--method").value_or("twofish");
    const auto found = kMethods.find(name);
    if (found == kMethods.end()) {
        throw TUsageError("--method must be twofish, blowfish, aes or none, not \"" + name + "\"");
    }
    return found->second;
}

int ListCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {{"--json", false}});
    const TUploadXMLInterface catalogue(CatalogueArgument(parsed), TCatalogueTrust::SignedOnly);
    if (parsed.Has("--json")) {
        std::cout << JsonStrings(catalogue.GetServiceNames()) << '\n';
        return kExitOK;
    }
    for (const std::string& name : catalogue.GetServiceNames()) {
        std::cout << name << '\n';
    }
    return kExitOK;
}

std::string SignatureFileName(const std::string& file) {
    // Appends kSignatureSuffix to the container's name; "out.enc" gets its signature beside it
    // under that longer name.
    return file + std::string(kSignatureSuffix);
}

// The --version of a signed catalogue: a whole number, by default the UTC date-time of packing.
std::uint64_t VersionOption(const TParsedArguments& parsed) {
    const auto text = parsed.Value("--version");
    if (!text) {
        // Without the option the version comes from the current time, so a later pack gets a
        // larger number.
        return VersionOfTime(std::chrono::system_clock::now());
    }
    std::uint64_t version = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), version);
    // from_chars accepts no sign or leading space, and the end check rejects trailing text. For
    // example, "2026x" stops at 'x' and is refused, and a number too large for 64 bits sets an
    // error.
    if (text->empty() || error != std::errc() || end != text->data() + text->size()) {
        throw TUsageError("--version needs a whole number (such as 20260131120000), not \"" + *text + "\"");
    }
    return version;
}

// The document to pack: one file as it is, several merged into one. A catalogue that the program could
// not parse is not worth publishing.
std::string CatalogueText(const TArguments& files) {
    // One input is written byte for byte; it is parsed only so that a broken document throws
    // before anything is encrypted.
    if (files.size() == 1) {
        std::string plain = ReadWholeFile(files.front());
        TXMLDocument::Parse(plain, files.front());
        return plain;
    }
    std::vector<TCatalogueSource> sources;
    for (const std::string& file : files) {
        sources.push_back({TXMLDocument::ParseFile(file), file});
    }
    // Several inputs are each parsed, merged in the order given and serialized with a declaration
    // and indentation.
    return MergeCatalogues(sources).Serialize({.Declaration = true, .Indent = true});
}

int PackCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {{"--method", true},
                                              {"--no-compress", false},
                                              {"--key", true},
                                              {"--sign", true},
                                              {"--version", true}});
    // Needs at least two files and allows any number. The last is the output and the others are
    // inputs, so "a.xml b.xml out.enc" packs a.xml and b.xml into out.enc.
    const TArguments& files =
        parsed.Positionals({"the catalogue document IN.xml", "the file to write OUT.enc"},
                           std::numeric_limits<std::size_t>::max());
    const TArguments inputs(files.begin(), files.end() - 1);
    const std::string& output = files.back();
    // The method and key are validated here, before any input file is read or output written.
    const TContainerOptions options{MethodOption(parsed), !parsed.Has("--no-compress"), KeyOption(parsed)};
    if (parsed.Has("--version") && !parsed.Has("--sign")) {
        throw TUsageError("--version is the version that the signature covers; it needs --sign KEYFILE");
    }
    // Evaluated even without --sign; the value is then unused, and with --sign it is validated
    // before any writing.
    const std::uint64_t version = VersionOption(parsed);
    std::optional<TSigningKey> signingKey;
    if (const auto keyFile = parsed.Value("--sign")) {
        // The key file is parsed before packing, so a bad key fails without leaving a new
        // container behind.
        signingKey = TSigningKey::Parse(ReadWholeFile(*keyFile), *keyFile);
    }
    const std::string container = EncryptContainer(CatalogueText(inputs), options);
    // The container is written first and the signature then covers exactly those bytes with the
    // chosen version.
    WriteFileAtomically(output, container);
    if (signingKey) {
        WriteFileAtomically(SignatureFileName(output), signingKey->Sign(container, version));
    }
    return kExitOK;
}

int KeygenCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {});
    const std::string keyFile = parsed.Positionals({"the key file KEYFILE"}, 1).front();
    const std::string publicFile = keyFile + ".pub";
    for (const std::string& file : {keyFile, publicFile}) {
        // symlink_status makes a dangling symbolic link count as existing, so neither file is ever
        // written through a link.
        if (std::filesystem::exists(std::filesystem::symlink_status(file))) {
            throw EFileError("\"" + file + "\" exists already; a signing key is never overwritten");
        }
    }
    const TSigningKey key = TSigningKey::Generate();
    // The secret key is written with mode 0600 (owner read and write only); the public file gets
    // the default mode.
    WriteFileAtomically(keyFile, key.FileText(), 0600);
    WriteFileAtomically(publicFile, PublicKeyText(key.PublicKey()) + "\n");
    // The public key alone goes to standard output so it can be piped; the advice goes to standard
    // error.
    std::cout << PublicKeyText(key.PublicKey()) << '\n';
    std::cerr << "The secret key is in " << keyFile << "; keep it to yourself. The public key (above, and in "
              << publicFile << ") goes into the setting \"CatalogueSigningKey\".\n";
    return kExitOK;
}

int VerifyCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {{"--public-key", true}});
    const std::string file = parsed.Positionals({"the catalogue file FILE"}, 1).front();
    // A key given by --public-key replaces the trusted list entirely rather than adding to it.
    const std::vector<TPublicKey> keys =
        parsed.Has("--public-key")
            ? std::vector{ParsePublicKey(*parsed.Value("--public-key"), "--public-key")}
            : TrustedSigningKeys();
    const TCatalogueSignature signature = VerifySignatureFile(file, keys);
    std::cout << file << ": a valid signature by the key " << PublicKeyText(signature.Key) << ", version "
              << signature.Version << '\n';
    return kExitOK;
}

int UnpackCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {{"--key", true}});
    const TArguments& files =
        parsed.Positionals({"the catalogue file IN", "the document to write OUT.xml"}, 2);
    // The container is read and decrypted with the key option, and its XML is written atomically
    // to OUT.
    WriteFileAtomically(files[1], ReadContainerFile(files[0], KeyOption(parsed)));
    return kExitOK;
}

// What the catalogue's scripts and structure show, and what loading each website's form shows, in
// the order of the lines they are found at.
std::vector<TCatalogueProblem> CatalogueProblems(const TXMLDocument& document) {
    // Structural and script problems come first. Then each child element named Service that has a
    // form at that path adds the form's problems under the service's name attribute.
    std::vector<TCatalogueProblem> problems = CheckCatalogue(document);
    for (const TXMLNode& service : document.Root().ChildElements()) {
        const TXMLNode form = SelectNode(service, "Service/FormBuilder").Node;
        if (service.Name() == "Service" && form) {
            const auto formProblems = CheckFormBuilderNode(form, GetAttributeValue(service, "name", ""));
            problems.insert(problems.end(), formProblems.begin(), formProblems.end());
        }
    }
    // A stable sort by line keeps the order within one line, so structural problems stay ahead of
    // form problems found at the same line.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TCatalogueProblem& a, const TCatalogueProblem& b) { return a.Line < b.Line; });
    return problems;
}

// The user's own catalogue, read as the program reads it, so that a file it would refuse says why.
TXMLDocument OwnCatalogue(const std::filesystem::path& file) {
    std::optional<TXMLDocument> document = ReadOwnCatalogue(file);
    // An empty result is reported as the missing file, with advice to write it or name a FILE.
    if (!document) {
        throw EFileError("You have no websites of your own: there is no file \"" + file.string() +
                         "\". Write them there as a catalogue document, or name the FILE to check.");
    }
    return std::move(*document);
}

int CheckCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {});
    const TArguments& files = parsed.Positionals({}, 1);
    // Without FILE the user's own catalogue is checked through OwnCatalogue. A named FILE is read
    // and parsed as a catalogue with empty options.
    const std::filesystem::path file =
        files.empty() ? OwnCatalogueFileName() : std::filesystem::path(files.front());
    const TXMLDocument document =
        files.empty() ? OwnCatalogue(file) : ParseCatalogue(ReadCatalogueFile(file), file.string(), {});
    const std::vector<TCatalogueProblem> problems = CatalogueProblems(document);
    for (const TCatalogueProblem& problem : problems) {
        std::cout << FormatProblem(problem) << '\n';
    }
    // Problems go to standard output and the count to standard error; any problem makes the exit
    // code 1.
    if (!problems.empty()) {
        std::cerr << file.string() << ": " << problems.size()
                  << (problems.size() == 1 ? " problem" : " problems") << '\n';
        return kExitFailure;
    }
    std::cerr << file.string() << ": " << CountServices(document) << " websites, no problems\n";
    return kExitOK;
}

// Shows an update on standard error: a progress bar redrawn in place when it is a terminal.
class TConsoleUpdateObserver : public TCatalogueUpdateObserver {
public:
    void UpdateStarted() override {
        std::cerr << "Downloading the website catalogue from " << CatalogueUpdateURL() << '\n';
    }

    void UpdateProgress(std::int64_t position, std::int64_t maximum) override {
        // A maximum of 0 or less shows 0% instead of dividing by zero. For example, position 512
        // of 2048 gives 512*100/2048 = 25.
        const int percent = maximum > 0 ? static_cast<int>(position * 100 / maximum) : 0;
        FLine.Draw({1, 1, "Catalogue", position, maximum, 0, std::nullopt, percent, std::nullopt});
    }

    void UpdateFinished(const TCatalogueUpdateResult& result) override {
        // The bar is cleared first so messages printed after the update do not land on its line.
        FLine.Clear();
        Result = result;
    }

    // Read by UpdateCommand once the wait ends; it holds the default value until UpdateFinished
    // runs.
    TCatalogueUpdateResult Result;

private:
    TProgressLine FLine;
};

int ReportUpdate(const TCatalogueUpdateResult& result) {
    // A reload error is printed but does not change the exit code, which follows the outcome.
    if (!result.ReloadError.empty()) {
        std::cerr << "quillora-cli: " << result.ReloadError << '\n';
    }
    switch (result.Outcome) {
    case cuoUpdated:
        std::cout << "The website catalogue was updated: " << result.Websites << " websites in "
                  << CatalogueFileName().string() << '\n';
        return kExitOK;
    case cuoUpToDate:
        std::cout << "The website catalogue is up to date (version " << result.Version
                  << "); there is nothing to install.\n";
        return kExitOK;
    case cuoCancelled:
        std::cerr << "The update was cancelled; the website catalogue is unchanged.\n";
        return kExitFailure;
    case cuoFailed:
        // Leaves the switch so the failure message below is printed; any outcome not listed above
        // reaches it too.
        break;
    }
    const std::string text = Translate("cSErrorFailedToUpdate");
    std::cerr << (text.empty() ? kFailedToUpdateFallback : text) << '\n' << "  " << result.Failure << '\n';
    return kExitFailure;
}

int UpdateCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {{"--now", false}});
    parsed.Positionals({}, 0);
    TMainThreadQueue mainThread;
    const TInterruptWatcher interrupt(mainThread);
    TConsoleUpdateObserver observer;
    TCatalogueUpdater updater(mainThread, observer);
    // --now starts an update at once. Otherwise CheckForUpdates decides, and a false answer means
    // there is nothing to wait for.
    if (parsed.Has("--now")) {
        updater.RunUpdate();
    } else if (!updater.CheckForUpdates()) {
        std::cout << "The website catalogue is not due for an update.\n";
        return kExitOK;
    }
    // Pumps the main-thread queue until the updater stops; Ctrl-C calls Cancel so the updater can
    // end on its own.
    interrupt.Wait(
        mainThread, [&] { return !updater.Updating(); }, [&] { updater.Cancel(); });
    return ReportUpdate(observer.Result);
}

} // namespace

std::vector<TCliCommand> CatalogueCommands() {
    return {
        {"catalogue list", "[FILE] [--json]", "the websites of a catalogue, one a line", ListCommand},
        {"catalogue pack",
         "IN.xml [IN2.xml ...] OUT.enc [--method twofish|blowfish|aes|none] [--no-compress] [--key HEX] "
         "[--sign KEYFILE "
         "[--version N]]",
         "write a catalogue file (of the websites of every IN, in order), and with --sign its signature "
         "OUT.enc.sig for version N (default: the UTC "
         "date-time, YYYYMMDDhhmmss); an update installs only a newer version",
         PackCommand},
        {"catalogue keygen", "KEYFILE", "make a signing key pair: KEYFILE (secret) and KEYFILE.pub",
         KeygenCommand},
        {"catalogue verify", "FILE [--public-key HEX]",
         "check FILE.sig against FILE (keys: the option, or the built-in ones and the setting "
         "\"CatalogueSigningKey\")",
         VerifyCommand},
        {"catalogue unpack", "IN OUT.xml [--key HEX]", "the XML inside a catalogue file", UnpackCommand},
        {"catalogue check", "[FILE]",
         "what a catalogue author must mend before publishing; without FILE, your own websites (" +
             std::string(kOwnCatalogueFileName) + ")",
         CheckCommand},
        {"catalogue update", "[--now]", "download the website catalogue when due (or now)", UpdateCommand},
    };
}

} // namespace quillora::cli
