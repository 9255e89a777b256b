/*
 * Carries a worker's progress to the main thread: Put stores the newest figure and posts a
 * delivery only when none is waiting and the figure is final or the interval has passed. That
 * delivery hands over whichever figure is latest when it runs.
 */
#include "common/uProgressMailbox.h"

#include <utility>

namespace quillora {

TProgressMailbox::TProgressMailbox(TPost post, THandler handler, TClock clock)
    : FPost(std::move(post)), FHandler(std::move(handler)), FClock(std::move(clock)) {}

void TProgressMailbox::Put(std::int64_t done, std::int64_t total) {
    const auto now = FClock();
    {
        std::lock_guard lock(FState->Lock);
        FState->Latest = TFigure{done, total};
        const bool final = total > 0 && done >= total;
        const bool due = !FState->LastPost || now - *FState->LastPost >= kInterval;
        if (FState->DeliveryPosted || !(final || due)) {
            return;
        }
        FState->DeliveryPosted = true;
        FState->LastPost = now;
    }
    FPost([state = FState, handler = FHandler] {
        std::optional<TFigure> figure;
        {
            std::lock_guard lock(state->Lock);
            // Taking the figure and clearing the flag in one locked step lets a later Put post a
            // new delivery.
            figure = std::exchange(state->Latest, std::nullopt);
            state->DeliveryPosted = false;
        }
        if (figure) {
            handler(figure->Done, figure->Total);
        }
    });
}

} // namespace quillora
