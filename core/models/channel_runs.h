#pragma once

#include "core/models/channel.h"
#include "core/models/channel_text.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace oskelu::core {

// Makes channels in runs of 32 that share one allocation and one reference
// count. make_shared per record costs a control block and a heap header, a
// sixth of a minimal channel. Each pointer handed out keeps its whole run
// (about 3 KB) alive, and the run's channels are destroyed together with it.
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

// Makes channels by the thousand, as readers of lists and boxes do: each
// channel's texts go into shared blocks, channels of one playlist and group
// share their scope, and records come in runs. One maker per thread.
class ChannelMaker {
public:
    std::shared_ptr<Channel> make(const QString& id, const QString& title, const QString& streamUrl,
                                  const QString& playlistId, const std::optional<QString>& logo,
                                  const std::optional<QString>& group, const std::optional<QString>& epgChannelId,
                                  bool isFavorite, std::optional<qint64> number, qint64 archiveDays,
                                  std::optional<qint64> sortIndex) {
        auto view = [](const std::optional<QString>& s) { return s ? std::optional<QStringView>(*s) : std::nullopt; };
        return make<QStringView>(id, title, streamUrl, playlistId, view(logo), group, view(epgChannelId), isFavorite,
                                 number, archiveDays, sortIndex);
    }

    // The packed texts from views (QStringView, or QLatin1String for ASCII bytes as
    // read), written once into the shared block.
    template <class View>
    std::shared_ptr<Channel> make(View id, View title, View streamUrl, const QString& playlistId,
                                  std::optional<View> logo, const std::optional<QString>& group,
                                  std::optional<View> epgChannelId, bool isFavorite, std::optional<qint64> number,
                                  qint64 archiveDays, std::optional<qint64> sortIndex) {
        const Channel::Layout layout{title.size(), streamUrl.size(), logo ? logo->size() : -1,
                                     epgChannelId ? epgChannelId->size() : -1, id.size()};
        QString packed = texts_.make(layout.size(), [&](char16_t* out) {
            Channel::writePacked(out, title, streamUrl, logo, epgChannelId, id);
        });
        return records_.make(std::move(packed), layout, scopes_.get(playlistId, group), isFavorite, number,
                             archiveDays, sortIndex);
    }

private:
    TextPack texts_;
    ChannelRuns records_;
    ChannelScopes scopes_;
};

} // namespace oskelu::core
