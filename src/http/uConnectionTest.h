#pragma once

#include "common/uWorkerThread.h"
#include "http/uHTTPWrapper.h"

#include <functional>
#include <string>

namespace quillora {

// "Test connection" off the main thread: one GET of the address with the connection settings of the
// moment it is made; the answer reaches the main thread.
class TConnectionTest {
public:
    TConnectionTest(TMainThread& mainThread, std::string address,
                    std::function<void(bool connected)> finished);
    // Breaks off a test still running and waits for it; its answer is then never told.
    ~TConnectionTest();
    TConnectionTest(const TConnectionTest&) = delete;
    TConnectionTest& operator=(const TConnectionTest&) = delete;

    void Start();

private:
    TWorkerThread FWorker;
    THTTPWrapper FSession;
    const std::string FAddress;
    const std::function<void(bool connected)> FFinished;
    bool FConnected = false; // written by the thread before it ends
};

} // namespace quillora
