#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillora::test {

// The demo website (tools/demo-website) running on 127.0.0.1 with a storage folder of its own, started
// with the given extra options ("--account", "bob:secret", "--fail-uploads", "2", ...).
class TDemoWebsiteProcess {
public:
    explicit TDemoWebsiteProcess(const std::vector<std::string>& options = {});

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string URL(const std::string& path) const;
    const std::filesystem::path& Storage() const { return FStorage.Path(); }
    // The shipped demo catalogue (data/catalogue) with its websites at this website's address.
    std::string DemoCatalogueText() const;

    // Stops the website; true when it ended cleanly.
    bool Stop();

private:
    TTempFolder FStorage;
    TChildProcess FProcess;
    int FPort = 0;
};

} // namespace quillora::test
