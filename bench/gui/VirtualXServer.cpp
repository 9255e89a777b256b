#include "VirtualXServer.h"

#include "BenchSupport.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace quillora::bench {

// Xvfb writes the number of the display it chose to the descriptor -displayfd names once it is ready.
TVirtualXServer::TVirtualXServer()
    : FServer(FindInPath("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}) {
    const std::string display = FServer.ReadLine(std::chrono::seconds(30));
    if (display.empty() || display.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("Xvfb did not start: " + display);
    }
    FDisplay = std::make_unique<test::TScopedEnv>("DISPLAY", ":" + display);
    FPlatform = std::make_unique<test::TScopedEnv>("QT_QPA_PLATFORM", "xcb");
}

} // namespace quillora::bench
