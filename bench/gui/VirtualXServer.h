#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <memory>

namespace quillora::bench {

// An Xvfb X server of its own for as long as this object lives; programs started meanwhile draw on it
// (DISPLAY and QT_QPA_PLATFORM=xcb are set for them).
class TVirtualXServer {
public:
    TVirtualXServer();

private:
    test::TChildProcess FServer;
    std::unique_ptr<test::TScopedEnv> FDisplay;
    std::unique_ptr<test::TScopedEnv> FPlatform;
};

} // namespace quillora::bench
