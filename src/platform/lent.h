// Wrappers lent for handles that no framework object owns (a window made
// outside the framework, the stock font, a window's device context): the
// handle's record keeps the wrapper in its slot and frees it when the
// record goes, so each handle has at most one and none outlives its handle.
#pragma once

#include <memory>

namespace platform {

// The wrapper in slot, made for handle on first use. Its deleter clears the
// wrapper's handle first: a lent wrapper must not destroy what it borrowed.
// The caller guards the slot when the handle is shared between threads.
template <class Wrapper, class Owner, class Handle>
Wrapper* Lend(std::shared_ptr<void>& slot, Handle Owner::*member, Handle handle) {
    if (!slot) {
        std::shared_ptr<Wrapper> lent(new Wrapper, [member](Wrapper* w) {
            w->*member = nullptr;
            delete w;
        });
        lent.get()->*member = handle;
        slot = lent;
    }
    return static_cast<Wrapper*>(slot.get());
}

}  // namespace platform
