#pragma once

#include "core/models/channel.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace oskelu::core {

// Makes channels in runs of 32 that share one allocation and one reference
// count. make_shared per record costs a control block and a heap header, an
// eighth of a minimal channel. Each pointer handed out keeps its whole run
// (about 4 KB) alive, and the run's channels are destroyed together with it.
class ChannelRuns {
public:
    template <class... Args>
    std::shared_ptr<Channel> make(Args&&... args) {
        if (!run_ || run_->count == Run::kSize) {
            run_ = std::make_shared<Run>();
        }
        auto* c = new (run_->cells[run_->count].bytes) Channel(std::forward<Args>(args)...);
        ++run_->count;
        return std::shared_ptr<Channel>(run_, c);
    }

private:
    struct Run {
        static constexpr std::size_t kSize = 32;
        struct Slot {
            alignas(Channel) unsigned char bytes[sizeof(Channel)];
        };
        Slot cells[kSize];
        std::size_t count = 0;

        Run() = default;
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        ~Run() {
            for (std::size_t i = 0; i < count; ++i) {
                std::launder(reinterpret_cast<Channel*>(cells[i].bytes))->~Channel();
            }
        }
    };
    std::shared_ptr<Run> run_;
};

} // namespace oskelu::core
