#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillora {

// A worker's progress on its way to the main thread without a backlog: a new figure replaces one not
// yet delivered, at most one delivery waits at a time, and deliveries come no more often than every
// `interval`. The final figure of a transfer (all bytes done) always goes, so a bar never stops short.
class TProgressMailbox {
public:
    using THandler = std::function<void(std::int64_t done, std::int64_t total)>;
    // Hands a task to the main thread (the worker's own posting, which drops tasks of a freed worker).
    using TPost = std::function<void(std::function<void()> task)>;
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    // Ten figures a second move a bar smoothly; more only wake the window's main thread.
    static constexpr std::chrono::milliseconds kInterval{100};

    TProgressMailbox(TPost post, THandler handler, TClock clock = std::chrono::steady_clock::now);

    // Any thread.
    void Put(std::int64_t done, std::int64_t total);

private:
    struct TFigure {
        std::int64_t Done;
        std::int64_t Total;
    };
    struct TState {
        std::mutex Lock;
        std::optional<TFigure> Latest; // not delivered yet
        bool DeliveryPosted = false;
        std::optional<std::chrono::steady_clock::time_point> LastPost;
    };

    TPost FPost;
    THandler FHandler;
    TClock FClock;
    // Shared with the posted delivery, which may run after the mailbox's owner has moved on.
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};

} // namespace quillora
