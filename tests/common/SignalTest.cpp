/*
 * Checks TSignal and TConnection. Listeners hear each Emit in the order they connected, and a
 * connection ends by Disconnect or by being destroyed. The list may change from inside a listener
 * during an Emit. A connection may be ended after its signal is gone.
 */
#include "common/uSignal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using ::testing::ElementsAre;

TEST(SignalTest, ListenersHearInOrderUntilTheirConnectionEnds) {
    TSignal<int> signal;
    std::vector<std::string> heard;
    TConnection first = signal.Connect([&](int value) { heard.push_back("first " + std::to_string(value)); });
    std::optional<TConnection> second =
        signal.Connect([&](int value) { heard.push_back("second " + std::to_string(value)); });

    signal.Emit(1);
    // Destroying the connection held in the optional ends it just as Disconnect does, so "second"
    // hears only the first Emit.
    second.reset();
    signal.Emit(2);
    first.Disconnect();
    signal.Emit(3);

    EXPECT_THAT(heard, ElementsAre("first 1", "second 1", "first 2"));
}

// In the first Emit, "first" disconnects "second" before it is reached, so "second" is not called
// even once. A listener connected during an Emit is first called on the next Emit. lateConnected
// stops "late" from being connected again on every Emit.
TEST(SignalTest, AListenerMayDisconnectAnotherOrConnectOneWhileHearing) {
    TSignal<> signal;
    std::vector<std::string> heard;
    TConnection late;
    bool lateConnected = false;
    TConnection second;
    TConnection first = signal.Connect([&] {
        heard.push_back("first");
        second.Disconnect();
        if (!lateConnected) {
            late = signal.Connect([&] { heard.push_back("late"); });
            lateConnected = true;
        }
    });
    second = signal.Connect([&] { heard.push_back("second"); });

    signal.Emit();
    EXPECT_THAT(heard, ElementsAre("first"));
    heard.clear();
    signal.Emit();
    EXPECT_THAT(heard, ElementsAre("first", "late"));
}

// The signal is destroyed in the inner scope first. The test passes if Disconnect on the surviving
// connection then returns without failing.
TEST(SignalTest, AConnectionMayOutliveItsSignal) {
    TConnection connection;
    {
        TSignal<> signal;
        connection = signal.Connect([] {});
    }
    connection.Disconnect();
    SUCCEED();
}

} // namespace
} // namespace quillora
