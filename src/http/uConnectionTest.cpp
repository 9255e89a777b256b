/*
 * Runs one connection test on a worker thread and hands its result to the handler on the main
 * thread.
 */
#include "http/uConnectionTest.h"

namespace quillora {

TConnectionTest::TConnectionTest(TMainThread& mainThread, std::string address,
                                 std::function<void(bool connected)> finished)
    : FWorker(mainThread), FAddress(std::move(address)), FFinished(std::move(finished)) {}

TConnectionTest::~TConnectionTest() {
    // Abort sets the session's flag and wakes its poll, so Shutdown does not wait out a connect or
    // stall timeout.
    FWorker.Shutdown([this] { FSession.Abort(); });
}

void TConnectionTest::Start() {
    FWorker.Start([this] { FConnected = TestConnection(FSession, FAddress); },
                  [this] {
                      // Copied: the handler may free this test.
                      const auto finished = FFinished;
                      finished(FConnected);
                  });
}

} // namespace quillora
