#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillora {

// A listener's hold on a signal: the listener is called until the connection is destroyed or
// disconnected. A connection may outlive its signal.
class TConnection {
public:
    TConnection() = default;
    explicit TConnection(std::function<void()> disconnect) : FDisconnect(std::move(disconnect)) {}
    ~TConnection() { Disconnect(); }
    TConnection(TConnection&& other) noexcept : FDisconnect(std::exchange(other.FDisconnect, nullptr)) {}
    TConnection& operator=(TConnection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            FDisconnect = std::exchange(other.FDisconnect, nullptr);
        }
        return *this;
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    void Disconnect() {
        if (FDisconnect) {
            std::exchange(FDisconnect, nullptr)();
        }
    }

private:
    std::function<void()> FDisconnect;
};

// Tells every connected listener, in the order they connected. Main thread only. A listener may
// connect or disconnect listeners while it is told: those connected meanwhile hear the next emission,
// those disconnected are not called again.
template <typename... Args>
class TSignal {
public:
    TSignal() = default;
    TSignal(TSignal&&) noexcept = default;
    TSignal& operator=(TSignal&&) noexcept = default;
    TSignal(const TSignal&) = delete;
    TSignal& operator=(const TSignal&) = delete;

    [[nodiscard]] TConnection Connect(std::function<void(Args...)> listener) {
        const std::uint64_t id = ++FLastId;
        FListeners->push_back({id, std::make_shared<std::function<void(Args...)>>(std::move(listener))});
        return TConnection([weak = std::weak_ptr<TListeners>(FListeners), id] {
            if (const auto listeners = weak.lock()) {
                std::erase_if(*listeners, [id](const TEntry& entry) { return entry.Id == id; });
            }
        });
    }

    void Emit(const Args&... args) const {
        const TListeners snapshot = *FListeners;
        for (const TEntry& entry : snapshot) {
            if (IsConnected(entry.Id)) {
                (*entry.Listener)(args...);
            }
        }
    }

private:
    struct TEntry {
        std::uint64_t Id;
        std::shared_ptr<std::function<void(Args...)>> Listener;
    };
    using TListeners = std::vector<TEntry>;

    bool IsConnected(std::uint64_t id) const {
        for (const TEntry& entry : *FListeners) {
            if (entry.Id == id) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<TListeners> FListeners = std::make_shared<TListeners>();
    std::uint64_t FLastId = 0;
};

} // namespace quillora
