#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <memory>
#include <string>

namespace quillora::test {

// A tinyproxy of the test's own on a free port of 127.0.0.1 (never the system's service), with basic
// authentication when a user name is given. Requests through it carry a Via header naming kViaName.
class TTinyproxy {
public:
    static constexpr const char* kViaName = "quillora-test-proxy";

    explicit TTinyproxy(const std::string& user = {}, const std::string& password = {});

    int Port() const { return FPort; }
    // What it has logged so far.
    std::string Log() const;

private:
    TTempFolder FFolder;
    int FPort = 0;
    std::unique_ptr<TChildProcess> FProcess;
};

} // namespace quillora::test
