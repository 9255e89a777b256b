/*
 * Checks a catalogue of websites statically and collects each problem with its website, element,
 * line and message. CheckCatalogue walks the root's Service entries, reporting duplicates and
 * missing parts, and gives each website a TServiceCheck that reads its FormBuilder before its
 * Uploader. TServiceCheck walks the script's commands in document order, checking attributes,
 * numbers, booleans, JSON paths and request parts. It keeps in FSet the keywords set so far, so
 * that Reads can flag a %NAME% reference that nothing has set yet. KeywordReferences finds those
 * references, and FormatProblem turns a problem into one line of text.
 */
#include "engine/uCatalogueCheck.h"

#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "engine/uAnswerCheck.h"
#include "engine/uJsonAnswer.h"
#include "engine/uKeywords.h"
#include "engine/uResumableUpload.h"
#include "engine/uScriptCondition.h"

#include <cctype>
#include <charconv>
#include <map>
#include <set>

namespace quillora {
namespace {

// The keywords the upload worker sets from the item and the stored account before a script starts.
const std::vector<std::string> kItemKeywords = {"USERNAME",   "PASSWORD",   "TITLE",     "_FILE_",
                                                "_FILESIZE_", "_FILENAME_", "_FILEEXT_", "DESCRIPTION",
                                                "KEYWORDS",   "CATEGORIES", "LANGUAGE"};

// Every command and the attributes it reads (lower case). A multiform post reads "URL", an url-encoded
// one "httpencode" and "PostQuery"; both read "type" and "ProgressInit".
const std::map<std::string, std::set<std::string>> kCommands = {
    {"verifyloginstart", {}},
    {"verifyloginend", {}},
    {"setstatus", {"status"}},
    {"get", {"progressinit"}},
    {"post", {"progressinit", "type", "httpencode", "postquery", "url"}},
    {"setkeyword", {"param", "secret"}},
    {"parsekeyword", {"param", "secret"}},
    {"request", {"method", "url", "expect", "progressinit"}},
    {"resumable", {"protocol", "url", "chunksize", "attempts", "type", "offsetpath"}},
    {"parsejson", {"param", "path", "secret"}},
    {"parseheader", {"param", "name", "secret"}},
    {"require", {"keyword", "equals"}},
    {"if", {"keyword", "equals", "above", "below", "matches", "not"}},
    {"fail", {}},
};
// The commands that may follow each chunk of an upload in chunks: those that read an answer.
const std::set<std::string> kAnswerCommands = {"setkeyword", "parsekeyword", "parsejson", "parseheader",
                                               "require",    "setstatus",    "if",        "fail"};
// Compared as written, so a method in lower case such as "get" is reported by CheckRequest.
const std::set<std::string> kMethods = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};
// The children of a request or an upload in chunks, and their attributes.
const std::map<std::string, std::set<std::string>> kRequestParts = {
    {"header", {"name"}},        {"body", {"type"}},     {"file", {"type", "offset", "length"}},
    {"prop", {"name", "split"}}, {"propfile", {"name"}}, {"metadata", {"name"}},
    {"afterchunk", {}},
};
// The attributes a post takes by its type; CheckPost checks against these rather than the
// command's full set, so "PostQuery" on a multiform post is reported.
const std::set<std::string> kUrlEncodedAttributes = {"progressinit", "type", "httpencode", "postquery"};
const std::set<std::string> kMultiformAttributes = {"progressinit", "type", "url"};
const std::set<std::string> kFormPartAttributes = {"name", "split"};

// The characters a keyword name may hold between its two percent signs; any other character ends
// the name.
bool IsKeywordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

// Two hex digits between percent signs, as in the "%2F%" of an encoded address, are taken for an
// encoded byte rather than a keyword.
bool IsPercentEncodedByte(const std::string& name) {
    return name.size() == 2 && std::isxdigit(static_cast<unsigned char>(name[0])) != 0 &&
           std::isxdigit(static_cast<unsigned char>(name[1])) != 0;
}

// Checks one website's elements, collecting problems under its name.
class TServiceCheck {
public:
    // FProblems refers to the caller's list, which must outlive the check; every Report appends to
    // it.
    TServiceCheck(std::string website, std::vector<TCatalogueProblem>& problems)
        : FWebsite(std::move(website)), FProblems(problems) {}

    void CheckFormBuilder(const TXMLNode& formBuilder);
    void CheckUploader(const TXMLNode& uploader);

private:
    // Every problem carries the website's name, so the problems of all websites can share one
    // list.
    void Report(const TXMLNode& node, const std::string& message) {
        FProblems.push_back({FWebsite, node.Name(), node.Line(), message});
    }

    void CheckCommand(const TXMLNode& command);
    void CheckIf(const TXMLNode& condition);
    // The commands inside an "if" or its "else".
    void CheckSteps(const TXMLNode& parent);
    void CheckPost(const TXMLNode& post);
    void CheckRequest(const TXMLNode& request);
    void CheckResumable(const TXMLNode& upload);
    // The children of a request or an upload in chunks; `allowed` are the parts it takes.
    void CheckRequestParts(const TXMLNode& command, const std::set<std::string>& allowed);
    void CheckNumber(const TXMLNode& node, const std::string& attribute, long long least);
    void CheckJsonPath(const TXMLNode& node, const std::string& attribute);
    void Sets(const std::string& keyword);
    void CheckFormPart(const TXMLNode& part);
    void CheckAttributes(const TXMLNode& node, const std::set<std::string>& known);
    void CheckBoolean(const TXMLNode& node, const std::string& attribute);
    // The element's text, after checking that it holds nothing else.
    std::string TextOf(const TXMLNode& node);
    void Reads(const TXMLNode& node, const std::string& text, const std::string& except = {});

    std::string FWebsite;
    std::vector<TCatalogueProblem>& FProblems;
    std::set<std::string> FSet; // keywords set so far, in lower case: references ignore letter case
    // Turned on by Sets when VIDEO_URL is set; CheckUploader reports a script that never turns it
    // on.
    bool FSetsVideoURL = false;
    bool FInAfterChunk = false; // checking the commands that follow each chunk
};

// The form's own rules (values, dictionaries) are the form builder's to check; here only what the
// script depends on: the custom fields, whose names become keywords.
void TServiceCheck::CheckFormBuilder(const TXMLNode& formBuilder) {
    for (const TXMLNode& child : formBuilder.ChildElements()) {
        if (AsciiLower(child.Name()) == "customfield") {
            const std::string name = child.Attribute("Name").value_or("");
            if (name.empty()) {
                Report(child, "the custom field has no \"Name\", so no script can read its value");
            } else {
                FSet.insert(AsciiLower(name));
            }
        }
    }
}

void TServiceCheck::CheckUploader(const TXMLNode& uploader) {
    // The item's keywords count as set before the first command, so only keywords from the script
    // itself need an earlier setter.
    for (const std::string& keyword : kItemKeywords) {
        FSet.insert(AsciiLower(keyword));
    }
    for (const TXMLNode& command : uploader.Children()) {
        // Comments are skipped; any other node that is not an element is reported, since only
        // elements run.
        if (command.Type() == TXMLNodeType::Comment) {
            continue;
        }
        if (!command.IsElement()) {
            Report(uploader, "text outside any command is ignored: \"" + TrimBlank(command.Text()) + "\"");
            continue;
        }
        CheckCommand(command);
    }
    if (!FSetsVideoURL) {
        Report(uploader, "no command sets VIDEO_URL, so every upload ends without the video's address");
    }
}

// Commands are checked in document order, so every keyword one reads must already be in FSet from
// the item, the form or an earlier command.
void TServiceCheck::CheckCommand(const TXMLNode& command) {
    const std::string name = AsciiLower(command.Name());
    const auto known = kCommands.find(name);
    if (known == kCommands.end()) {
        Report(command, "unknown command; it is skipped");
        return;
    }
    // A post's valid attributes depend on its type, so it skips the generic check against the
    // command's full set.
    if (name == "post") {
        CheckPost(command);
        return;
    }
    CheckAttributes(command, known->second);
    if (known->second.count("secret") != 0) {
        CheckBoolean(command, "secret");
    }
    if (name == "request") {
        CheckRequest(command);
    } else if (name == "resumable") {
        CheckResumable(command);
    } else if (name == "parsejson" || name == "parseheader") {
        const std::string param = GetAttributeValue(command, "param", "");
        // The param's own references are checked before Sets, so a param that refers to itself is
        // reported.
        Reads(command, param);
        if (IsBlank(param)) {
            Report(command, "the command has no \"param\" to set");
        } else {
            Sets(param);
        }
        if (name == "parsejson") {
            CheckJsonPath(command, "path");
        } else if (IsBlank(GetAttributeValue(command, "name", ""))) {
            Report(command, "the command names no header to read");
        }
    } else if (name == "if") {
        CheckIf(command);
    } else if (name == "fail") {
        Reads(command, TextOf(command));
    } else if (name == "require") {
        const std::string keyword = GetAttributeValue(command, "keyword", "");
        if (IsBlank(keyword)) {
            Report(command, "the command names no keyword to check");
        }
        Reads(command, "%" + keyword + "%");
        Reads(command, GetAttributeValue(command, "equals", ""));
        Reads(command, TextOf(command));
    }
    // A second chain: get, setkeyword and parsekeyword fall through the first one untouched.
    if (name == "get") {
        CheckBoolean(command, "ProgressInit");
        const std::string url = TextOf(command);
        if (IsBlank(url)) {
            Report(command, "the command has no address");
        }
        Reads(command, url);
    } else if (name == "setkeyword" || name == "parsekeyword") {
        const std::string text = TextOf(command);
        const std::string param = GetAttributeValue(command, "param", "");
        if (name == "parsekeyword") {
            // The marker is looked for in lower case, so %Param% counts as well.
            const std::string pattern = AsciiLower(text);
            const auto marker = pattern.find("%param%");
            if (marker == std::string::npos) {
                Report(command, "the pattern has no %PARAM%, so it never finds a value");
            } else if (marker == 0) {
                Report(command, "the pattern begins with %PARAM%, so it never finds a value");
            }
            // %PARAM% in the pattern is exempted from the unset-keyword check; except is compared
            // in lower case.
            Reads(command, text, "param");
        } else {
            Reads(command, text);
        }
        Reads(command, param);
        if (IsBlank(param)) {
            Report(command, "the command has no \"param\" to set");
        } else if (name == "setkeyword" && param == "VIDEO_URL" && KeywordReferences(text).empty()) {
            Report(command,
                   "VIDEO_URL is set only from a text with a keyword reference; this one is ignored");
        } else {
            Sets(param);
        }
    }
}

void TServiceCheck::CheckIf(const TXMLNode& condition) {
    CheckBoolean(condition, "not");
    const std::string keyword = GetAttributeValue(condition, "keyword", "");
    if (IsBlank(keyword)) {
        Report(condition, "the condition names no keyword to check");
    }
    // With a blank keyword this reads "%%", which KeywordReferences skips, so only the report
    // above appears.
    Reads(condition, "%" + keyword + "%");
    int comparisons = 0;
    // Each comparison attribute present is counted and its keywords checked; a value holding a
    // keyword reference is known only when the script runs, so its pattern or number check is
    // skipped.
    for (const std::string_view how : kComparisons) {
        const auto operand = FindAttributeNode(condition, how);
        if (!operand) {
            continue;
        }
        ++comparisons;
        Reads(condition, operand->Value);
        if (!KeywordReferences(operand->Value).empty()) {
            continue;
        }
        if (how == "matches") {
            if (const std::string error = PatternError(operand->Value); !error.empty()) {
                Report(condition, error);
            }
        } else if (how != "equals" && !IsWholeNumber(operand->Value)) {
            Report(condition, "\"" + operand->Name + "\" is \"" + operand->Value + "\", not a whole number");
        }
    }
    // Every operand has already been checked by now, so a condition with two comparisons also gets
    // a report for each bad operand.
    if (comparisons > 1) {
        Report(condition, "a condition makes one comparison: equals, above, below or matches");
    }
    // Commands in either branch are added to FSet as they are checked, so later commands may read
    // them whichever branch runs.
    CheckSteps(condition);
}

void TServiceCheck::CheckSteps(const TXMLNode& parent) {
    for (const TXMLNode& step : parent.Children()) {
        if (step.Type() == TXMLNodeType::Comment) {
            continue;
        }
        if (!step.IsElement()) {
            if (!IsBlank(step.Text())) {
                Report(parent, "text outside any command is ignored: \"" + TrimBlank(step.Text()) + "\"");
            }
            continue;
        }
        const std::string name = AsciiLower(step.Name());
        // else is taken only directly under an if; elsewhere it goes to CheckCommand and is
        // reported as unknown.
        if (name == "else" && AsciiLower(parent.Name()) == "if") {
            CheckAttributes(step, {});
            CheckSteps(step);
        } else if (name == "verifyloginstart" || name == "verifyloginend") {
            Report(step, "the login part is marked in the script itself, not inside a condition; this is "
                         "ignored");
        } else if (FInAfterChunk && kAnswerCommands.count(name) == 0) {
            Report(step, "only commands that read an answer may follow a chunk; this is skipped");
        } else {
            CheckCommand(step);
        }
    }
}

void TServiceCheck::CheckPost(const TXMLNode& post) {
    CheckBoolean(post, "ProgressInit");
    // A post without "type" is url-encoded.
    const std::string type = AsciiLower(GetAttributeValue(post, "type", "urlencoded"));
    if (type == "urlencoded") {
        CheckAttributes(post, kUrlEncodedAttributes);
        CheckBoolean(post, "httpencode");
        const std::string url = TextOf(post);
        if (IsBlank(url)) {
            Report(post, "the url-encoded post has no address");
        }
        Reads(post, url);
        Reads(post, GetAttributeValue(post, "PostQuery", ""));
    } else if (type == "multiform") {
        CheckAttributes(post, kMultiformAttributes);
        const std::string url = GetAttributeValue(post, "URL", "");
        if (IsBlank(url)) {
            Report(post, "the multiform post has no \"URL\"");
        }
        Reads(post, url);
        for (const TXMLNode& part : post.Children()) {
            if (part.Type() == TXMLNodeType::Comment) {
                continue;
            }
            const std::string partName = AsciiLower(part.Name());
            if (partName == "prop" || partName == "propfile") {
                CheckFormPart(part);
            } else {
                Report(part, "only prop and propfile belong in a multiform post; this is ignored");
            }
        }
    } else {
        // With an unknown type, attributes are checked against every post attribute, so only names
        // that no post takes are reported.
        CheckAttributes(post, kCommands.at("post"));
        Report(post, "unknown post type \"" + GetAttributeValue(post, "type", "") + "\"; nothing is sent");
    }
}

void TServiceCheck::Sets(const std::string& keyword) {
    FSet.insert(AsciiLower(keyword));
    // Compared as written, so only VIDEO_URL in upper case turns the flag on.
    FSetsVideoURL = FSetsVideoURL || keyword == "VIDEO_URL";
}

void TServiceCheck::CheckRequest(const TXMLNode& request) {
    CheckBoolean(request, "ProgressInit");
    const std::string url = GetAttributeValue(request, "url", "");
    if (IsBlank(url)) {
        Report(request, "the request has no \"url\"");
    }
    Reads(request, url);
    // Without "method" the request is a GET.
    const std::string method = GetAttributeValue(request, "method", "GET");
    if (kMethods.count(method) == 0) {
        Report(request, "the method \"" + method + "\" is none of GET, POST, PUT, PATCH, DELETE and HEAD");
    }
    const std::string expect = GetAttributeValue(request, "expect", "");
    // An empty or missing "expect" parses to empty lists and is valid.
    if (!TExpectedStatuses::Parse(expect)) {
        Report(request,
               "\"expect\" is \"" + expect + "\"; write HTTP statuses such as \"200,201\" or \"2xx\"");
    }
    CheckRequestParts(request, {"header", "body", "file", "prop", "propfile"});
    // _STATUS_ is set after the parts are checked, so a part that reads it needs an earlier
    // request or upload.
    Sets("_STATUS_");
}

void TServiceCheck::CheckResumable(const TXMLNode& upload) {
    const std::string protocolName = GetAttributeValue(upload, "protocol", "");
    // An unknown protocol leaves protocol empty: it is reported, and its parts are then checked as
    // header and body.
    const auto protocol = ChunkProtocolNamed(protocolName);
    if (!protocol) {
        Report(upload, "unknown protocol \"" + protocolName + "\"; it is one of tus, google and chunked");
    }
    const std::string url = GetAttributeValue(upload, "url", "");
    if (IsBlank(url)) {
        Report(upload, "the upload has no \"url\"");
    }
    CheckNumber(upload, "chunksize", 1);
    CheckNumber(upload, "attempts", 1);
    if (protocol == TChunkProtocol::Chunked) {
        // The keywords of the chunk are set before its request is made.
        Sets("_OFFSET_");
        Sets("_CHUNKSIZE_");
        CheckJsonPath(upload, "offsetpath");
        CheckRequestParts(upload, {"header", "prop", "propfile", "afterchunk"});
        if (!FindChildNode(upload, "propfile")) {
            Report(upload,
                   "the upload in chunks has no propfile, so its chunks would carry no part of the file");
        }
    } else {
        if (FindAttributeNode(upload, "offsetpath")) {
            Report(upload, "\"offsetpath\" is read only by the chunked protocol; it is ignored");
        }
        CheckRequestParts(upload, {"header", protocol == TChunkProtocol::Tus ? "metadata" : "body"});
    }
    // The url is read after the chunk keywords are set, so a chunked upload's address may read
    // %_OFFSET_%, but before _UPLOAD_URL_, which it may read only from an earlier upload.
    Reads(upload, url);
    Sets("_UPLOAD_URL_");
    Sets("_STATUS_");
}

void TServiceCheck::CheckRequestParts(const TXMLNode& command, const std::set<std::string>& allowed) {
    // prop and propfile parts together count as one body through form: a body plus two props gives
    // bodies 2 and one report.
    int bodies = 0;
    bool form = false;
    for (const TXMLNode& part : command.Children()) {
        if (part.Type() == TXMLNodeType::Comment) {
            continue;
        }
        if (!part.IsElement()) {
            if (!IsBlank(part.Text())) {
                Report(command, "text outside any part is ignored: \"" + TrimBlank(part.Text()) + "\"");
            }
            continue;
        }
        const std::string name = AsciiLower(part.Name());
        if (allowed.count(name) == 0) {
            Report(part, "does not belong in <" + command.Name() + ">; it is ignored");
            continue;
        }
        // Every name a caller allows has an entry in kRequestParts, which at() looks up.
        CheckAttributes(part, kRequestParts.at(name));
        // The flag limits the commands nested in afterchunk to those that read an answer, and it
        // is cleared once they are checked so that later commands are not limited.
        if (name == "afterchunk") {
            FInAfterChunk = true;
            CheckSteps(part);
            FInAfterChunk = false;
            continue;
        }
        if (name == "prop" || name == "propfile") {
            CheckFormPart(part);
            bodies += form ? 0 : 1;
            form = true;
            continue;
        }
        // header, body, file and metadata hold text only; any keyword the text reads must already
        // be set.
        const std::string text = TextOf(part);
        Reads(part, text);
        if (name == "header") {
            const std::string header = GetAttributeValue(part, "name", "");
            if (IsBlank(header)) {
                Report(part, "the header has no \"name\"");
            } else if (IsHeaderOwnedByHTTPLayer(header)) {
                Report(part, "Quillora sets the header \"" + header + "\" itself; the script may not");
            }
        } else if (name == "metadata" && IsBlank(GetAttributeValue(part, "name", ""))) {
            Report(part, "the metadata has no \"name\"");
        } else if (name == "body" || name == "file") {
            ++bodies;
            if (name == "file") {
                CheckNumber(part, "offset", 0);
                // A least of -1 lets "length" be -1 as well as any count from 0.
                CheckNumber(part, "length", -1);
            }
        }
    }
    if (bodies > 1) {
        Report(command, "a request has one body: a body, a file or form parts, not several");
    }
}

void TServiceCheck::CheckNumber(const TXMLNode& node, const std::string& attribute, long long least) {
    const auto value = FindAttributeNode(node, attribute);
    if (!value) {
        return;
    }
    long long number = 0;
    const std::string& text = value->Value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be the number: "5 " and "5k" stop early and are reported, as is 0 for a
    // least of 1.
    if (error != std::errc() || end != text.data() + text.size() || number < least) {
        Report(node, "\"" + attribute + "\" is \"" + text + "\", not a whole number of at least " +
                         std::to_string(least));
    }
}

void TServiceCheck::CheckJsonPath(const TXMLNode& node, const std::string& attribute) {
    const std::string path = GetAttributeValue(node, attribute, "");
    Reads(node, path);
    // A path holding a keyword is known only when the script runs, so only a fixed path is
    // checked.
    if (KeywordReferences(path).empty()) {
        if (const std::string error = JsonPathError(path); !error.empty()) {
            Report(node, "the JSON path \"" + path + "\" cannot match anything: " + error);
        }
    }
}

void TServiceCheck::CheckFormPart(const TXMLNode& part) {
    CheckAttributes(part, kFormPartAttributes);
    const std::string name = GetAttributeValue(part, "name", "");
    if (IsBlank(name)) {
        Report(part, "the form field has no \"name\"");
    }
    Reads(part, name);
    Reads(part, TextOf(part));
}

void TServiceCheck::CheckAttributes(const TXMLNode& node, const std::set<std::string>& known) {
    for (const TXMLAttribute& attribute : node.Attributes()) {
        if (known.count(AsciiLower(attribute.Name)) == 0) {
            Report(node, "unknown attribute \"" + attribute.Name + "\"");
        }
    }
}

void TServiceCheck::CheckBoolean(const TXMLNode& node, const std::string& attribute) {
    const auto value = FindAttributeNode(node, attribute);
    // A missing attribute passes; the value is compared in lower case, so "TRUE" passes and "yes"
    // is reported.
    if (value && AsciiLower(value->Value) != "true" && AsciiLower(value->Value) != "false") {
        Report(node,
               "\"" + attribute + "\" is \"" + value->Value + "\", neither true nor false (read as false)");
    }
}

std::string TServiceCheck::TextOf(const TXMLNode& node) {
    // The text is returned even when elements are reported, so checking goes on with it.
    if (!node.ChildElements().empty()) {
        Report(node, "the element must hold text only, not elements");
    }
    return node.Text();
}

void TServiceCheck::Reads(const TXMLNode& node, const std::string& text, const std::string& except) {
    for (const std::string& name : KeywordReferences(text)) {
        const std::string lower = AsciiLower(name);
        // except is compared with the lower-cased name, so it must be given in lower case.
        if (lower != except && FSet.count(lower) == 0) {
            Report(node,
                   "reads the keyword %" + name + "%, which neither the item nor an earlier command sets");
        }
    }
}

} // namespace

std::string FormatProblem(const TCatalogueProblem& problem) {
    std::string text = problem.Website.empty() ? "(website without a name)" : problem.Website;
    text += ": <" + problem.Element + ">";
    if (problem.Line > 0) {
        text += " at line " + std::to_string(problem.Line);
    }
    return text + ": " + problem.Message;
}

std::vector<std::string> KeywordReferences(const std::string& text) {
    std::vector<std::string> names;
    // For "%2F%TITLE%", "2F" is an encoded byte, so the search moves on to the % at 3, finds TITLE
    // ending at the % at 9, and resumes after it. A lone % as in "100%" yields nothing.
    std::size_t pos = text.find('%');
    while (pos != std::string::npos) {
        std::size_t end = pos + 1;
        while (end < text.size() && IsKeywordCharacter(text[end])) {
            ++end;
        }
        const std::string name = text.substr(pos + 1, end - pos - 1);
        // "%NAME:json%" reads NAME too.
        if (end < text.size() && text[end] == ':') {
            // The escape runs from the colon to the next %; when it is not a keyword escape, end
            // stays on the colon, the name is not taken and the scan resumes at the next %.
            const std::size_t close = text.find('%', end);
            if (close != std::string::npos &&
                IsKeywordEscape(std::string_view(text).substr(end + 1, close - end - 1))) {
                end = close;
            }
        }
        // A reference needs a closing % right after the name or escape and a name that is not two
        // hex digits; otherwise the search restarts one place on.
        if (end < text.size() && text[end] == '%' && !name.empty() && !IsPercentEncodedByte(name)) {
            names.push_back(name);
            // Resuming after the closing % keeps it from opening another reference.
            pos = text.find('%', end + 1);
        } else {
            pos = text.find('%', pos + 1);
        }
    }
    return names;
}

// Problems come in document order, website by website; an empty result means none was found.
std::vector<TCatalogueProblem> CheckCatalogue(const TXMLDocument& document) {
    std::vector<TCatalogueProblem> problems;
    const TXMLNode root = document.Root();
    if (CountServices(document) == 0) {
        problems.push_back({"", root.Name(), root.Line(), "the catalogue holds no \"Service\" element"});
    }
    // The first line of each website name, used to report every later entry with the same name.
    std::map<std::string, long> firstLines;
    for (const TXMLNode& service : root.Children()) {
        if (!IsWebsiteEntry(service)) {
            continue;
        }
        const std::string website = GetAttributeValue(service, "name", "");
        const auto report = [&](const std::string& message) {
            problems.push_back({website, service.Name(), service.Line(), message});
        };
        // The name is compared exactly, so "service" in lower case is reported and not checked
        // further.
        if (service.Name() != "Service") {
            report("it is listed as a website, but only an element named exactly \"Service\" has a form and "
                   "a script");
            continue;
        }
        // A website with a blank or repeated name is still checked, and its problems are filed
        // under that name.
        if (IsBlank(website)) {
            report("the website has no name");
        } else if (const auto [first, added] = firstLines.emplace(website, service.Line()); !added) {
            report("a website of this name comes first at line " + std::to_string(first->second) +
                   ", so this one is never used");
        }
        // One check per website, so FSet and FSetsVideoURL start empty for each.
        TServiceCheck check(website, problems);
        const TXMLNode formBuilder = SelectNode(service, "Service/FormBuilder").Node;
        const TXMLNode uploader = SelectNode(service, "Service/Uploader").Node;
        if (!formBuilder) {
            report("the website has no FormBuilder element");
        } else {
            // The form builder goes first, so its custom fields are in FSet when the uploader's
            // references are read.
            check.CheckFormBuilder(formBuilder);
        }
        if (!uploader) {
            report("the website has no Uploader element");
        } else {
            check.CheckUploader(uploader);
        }
    }
    return problems;
}

} // namespace quillora
