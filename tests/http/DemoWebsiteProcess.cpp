#include "DemoWebsiteProcess.h"

#include <stdexcept>

namespace quillora::test {
namespace {

std::vector<std::string> WithStorage(const std::vector<std::string>& options,
                                     const std::filesystem::path& storage) {
    // The storage option comes before the test's own options.
    std::vector<std::string> arguments{"--storage", storage.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

} // namespace

TDemoWebsiteProcess::TDemoWebsiteProcess(const std::vector<std::string>& options)
    : FProcess(QUILLORA_DEMO_WEBSITE, WithStorage(options, FStorage.Path())) {
    const std::string line = FProcess.ReadLine(std::chrono::seconds(10));
    // The first line must begin "PORT ": "PORT 8080" gives 8080; anything else throws.
    if (line.rfind("PORT ", 0) != 0) {
        throw std::runtime_error("the demo website did not announce its port: " + line);
    }
    FPort = std::stoi(line.substr(5));
}

std::string TDemoWebsiteProcess::URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

std::string TDemoWebsiteProcess::DemoCatalogueText() const {
    static const std::string placeholder = "@QUILLORA_DEMO_PORT@";
    std::string text = SourceFile("data/catalogue/UploadServices.xml");
    // Every placeholder is replaced, and the search resumes at the start of the inserted number,
    // which holds no placeholder.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), std::to_string(FPort));
    }
    return text;
}

bool TDemoWebsiteProcess::Stop() {
    // True only for exit code 0; an end by a signal gives 128 plus the signal and so false.
    return FProcess.Stop() == 0;
}

} // namespace quillora::test
