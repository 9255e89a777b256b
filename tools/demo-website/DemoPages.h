#pragma once

#include <string>
#include <utility>
#include <vector>

namespace demo {

std::string EscapeHTML(const std::string& text);

// Every page is plain HTML with one value per line, so that a value can be cut out by the text around it.
std::string HomePage();
std::string LoginPage(const std::string& token, const std::string& error);
std::string UploadPage(const std::string& action, const std::string& token, const std::string& user);
std::string MessagePage(const std::string& title, const std::string& message);

struct TVideoPage {
    std::string Id;
    std::string BaseURL; // "http://host:port"
    std::string User;
    std::string FileName;
    std::string ContentType;
    unsigned long long Size = 0;
    std::vector<std::pair<std::string, std::string>> Fields;
};
std::string VideoPage(const TVideoPage& video);
std::string WatchPage(const std::string& id);

} // namespace demo
