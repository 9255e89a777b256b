/*
 * Checks that TEndSignals turns SIGTERM, SIGHUP and SIGINT into numbers read from a pipe in
 * arrival order. It also checks that only one object may exist at a time and that the earlier
 * handlers return when the object is destroyed.
 */
#include "common/uEndSignals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>

namespace quillora {
namespace {

// Passing a null new action only reads the installed handler.
sighandler_t CurrentHandler(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

TEST(EndSignalsTest, SignalsArriveOnThePipeInTheirOrderInsteadOfEndingTheProcess) {
    const sighandler_t before = CurrentHandler(SIGTERM);
    {
        TEndSignals signals;
        EXPECT_EQ(signals.Take(), std::nullopt);
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            ASSERT_EQ(::raise(signal), 0);
        }
        pollfd readable{signals.Descriptor(), POLLIN, 0};
        // With a zero timeout, the descriptor must already be readable right after the raises.
        EXPECT_EQ(::poll(&readable, 1, 0), 1);
        EXPECT_EQ(signals.Take(), SIGTERM);
        EXPECT_EQ(signals.Take(), SIGHUP);
        EXPECT_EQ(signals.Take(), SIGINT);
        EXPECT_EQ(signals.Take(), std::nullopt);
        EXPECT_THROW(TEndSignals second, std::logic_error) << "one object at a time";
    }
    EXPECT_EQ(CurrentHandler(SIGTERM), before) << "the handler that was there before is back";
    TEndSignals again;
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(again.Take(), SIGHUP);
}

} // namespace
} // namespace quillora
