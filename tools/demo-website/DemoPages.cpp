/*
 * Builds the HTML pages of the demo website as strings. Each public builder assembles a body and
 * hands it to Page, which adds the document frame and the escaped title. User-supplied text goes
 * through EscapeHTML, and on the video page also through OneLine, so that no value spans lines.
 * Tokens, ids, the form action and the watch address are inserted as given.
 */
#include "DemoPages.h"

namespace demo {
namespace {

// The title is escaped here, so callers pass it raw. The body is inserted unchanged, so callers
// escape their own values.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n"
           "<html>\n"
           "<head><title>" +
           EscapeHTML(title) +
           " - DemoTube</title></head>\n"
           "<body>\n" +
           body + "</body>\n</html>\n";
}

// Multi-line values stay on one line, so that a pattern finds them whole.
std::string OneLine(const std::string& text) {
    std::string out;
    // A CRLF pair counts as one break: "a\r\nb\nc" becomes "a<br>b<br>c", while "\n\r" gives two
    // breaks.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "<br>";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// The first field of that name wins. A missing field yields an empty string, which VideoPage
// treats the same as an empty title.
std::string ValueOf(const TVideoPage& video, const std::string& name) {
    for (const auto& [fieldName, value] : video.Fields) {
        if (fieldName == name) {
            return value;
        }
    }
    return {};
}

} // namespace

// Replaces only &, <, > and the double quote. Every other byte, the apostrophe included, passes
// through unchanged.
std::string EscapeHTML(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string HomePage() {
    return Page("Home", "<h1>DemoTube</h1>\n"
                        "<p><a href=\"/login\">Log in</a></p>\n"
                        "<p><a href=\"/upload\">Upload a video</a></p>\n"
                        "<p><a href=\"/open/upload\">Upload a video without an account</a></p>\n");
}

std::string LoginPage(const std::string& token, const std::string& error) {
    std::string body = "<h1>Log in</h1>\n";
    // The error paragraph appears only when the message is non-empty.
    if (!error.empty()) {
        body += "<p class=\"error\">" + EscapeHTML(error) + "</p>\n";
    }
    body += "<form method=\"post\" action=\"/login\">\n"
            "<input type=\"hidden\" name=\"token\" value=\"" +
            token +
            "\">\n"
            "<p>User name: <input type=\"text\" name=\"username\"></p>\n"
            "<p>Password: <input type=\"password\" name=\"password\"></p>\n"
            "<p><input type=\"submit\" value=\"Log in\"></p>\n"
            "</form>\n";
    return Page("Log in", body);
}

std::string UploadPage(const std::string& action, const std::string& token, const std::string& user) {
    std::string body = "<h1>Upload a video</h1>\n";
    // The uploader line is left out when nobody is logged in, as on the open upload page.
    if (!user.empty()) {
        body += "<p>Logged in as <span id=\"user\">" + EscapeHTML(user) + "</span></p>\n";
    }
    body += "<form method=\"post\" action=\"" + action +
            "\" enctype=\"multipart/form-data\">\n"
            "<input type=\"hidden\" name=\"token\" value=\"" +
            token +
            "\">\n"
            "<p>Title: <input type=\"text\" name=\"title\"></p>\n"
            "<p>Description: <textarea name=\"description\"></textarea></p>\n"
            "<p>Tags: <input type=\"text\" name=\"tags\"></p>\n"
            "<p>Category: <select name=\"category\">\n"
            "<option value=\"1\">Film &amp; Animation</option>\n"
            "<option value=\"2\">Music</option>\n"
            "<option value=\"3\">Travel</option>\n"
            "</select></p>\n"
            "<p>Video file: <input type=\"file\" name=\"video\"></p>\n"
            "<p><input type=\"submit\" value=\"Upload\"></p>\n"
            "</form>\n";
    return Page("Upload", body);
}

std::string MessagePage(const std::string& title, const std::string& message) {
    return Page(title,
                "<h1>" + EscapeHTML(title) + "</h1>\n<p class=\"error\">" + EscapeHTML(message) + "</p>\n");
}

std::string VideoPage(const TVideoPage& video) {
    // A title field that is absent or empty falls back to the uploaded file's name.
    const std::string title = ValueOf(video, "title").empty() ? video.FileName : ValueOf(video, "title");
    const std::string watchURL = video.BaseURL + "/watch/" + video.Id;
    // Escaping runs before OneLine, so the inserted <br> tags survive as markup instead of being
    // turned into entities.
    std::string body = "<h1 id=\"title\">" + OneLine(EscapeHTML(title)) + "</h1>\n";
    if (!video.User.empty()) {
        body += "<p>Uploaded by <span id=\"uploader\">" + EscapeHTML(video.User) + "</span></p>\n";
    }
    body += "<ul id=\"fields\">\n";
    // Fields appear in stored order, each in a list item whose id is "field-" plus the field's
    // name.
    for (const auto& [name, value] : video.Fields) {
        body +=
            "<li id=\"field-" + OneLine(EscapeHTML(name)) + "\">" + OneLine(EscapeHTML(value)) + "</li>\n";
    }
    body += "</ul>\n";
    body += "<p id=\"file\"><span id=\"file-name\">" + EscapeHTML(video.FileName) +
            "</span>, <span id=\"file-size\">" + std::to_string(video.Size) +
            "</span> bytes, <span id=\"file-type\">" + EscapeHTML(video.ContentType) + "</span></p>\n";
    // The watch address appears three times: as the link target, as the link text, and as the
    // iframe source inside the read-only textarea.
    body += "<p>Video address: <a id=\"video-url\" href=\"" + watchURL + "\">" + watchURL + "</a></p>\n";
    body += "<p>Embed code: <textarea id=\"embed-code\" readonly><iframe src=\"" + watchURL +
            "\" width=\"640\" height=\"360\" frameborder=\"0\"></iframe></textarea></p>\n";
    body += "<p><a id=\"download\" href=\"/files/" + video.Id + "\">Download the file</a></p>\n";
    return Page(title, body);
}

// The id goes into the heading and the file address unescaped; the only route that calls this
// passes the digits matched by \d+.
std::string WatchPage(const std::string& id) {
    return Page("Watch", "<h1>Video " + id + "</h1>\n<video src=\"/files/" + id + "\" controls></video>\n");
}

} // namespace demo
