#pragma once

#include "store/kest_object.h"

#include <QHash>
#include <QSharedData>
#include <QString>
#include <QStringView>
#include <atomic>
#include <optional>

namespace oskelu::core {

// One playable item: a live channel of a playlist as kept in the "channels" box,
// or a film, episode, catch-up programme or recording wrapped for the players.
// Once put into a box it knows its box and key (save() writes it back); a copy
// is in no box.
//
// Playlists hold channels by the million, so a channel keeps its own texts in
// one string (title, address, logo, guide id and id, each ending in a NUL) and
// hands out slices of it: the strings returned share that storage, they are
// not copies.
// What the channels of one playlist and group share: one copy for thousands.
struct ChannelScope : QSharedData {
    ChannelScope(QString playlistId, std::optional<QString> group)
        : playlistId(std::move(playlistId)), group(std::move(group)) {}
    const QString playlistId;
    const std::optional<QString> group;
};
using ChannelScopeRef = QExplicitlySharedDataPointer<const ChannelScope>;

// Hands out one scope per playlist and group to a reader making many channels.
// Bounded, so that records with ever new groups cost no more than a scope each.
class ChannelScopes {
public:
    ChannelScopeRef get(const QString& playlistId, const std::optional<QString>& group);

private:
    static constexpr qsizetype kMaxGroups = 4096;
    ChannelScopeRef last_;
    ChannelScopeRef none_;
    QHash<QString, ChannelScopeRef> groups_;   // of none_'s playlist
};

// A channel's flags. The favourite mark is the one field a stored channel changes,
// and a store worker may read it while it encodes a large batch: every access is atomic.
class ChannelFlags {
public:
    ChannelFlags() = default;
    ChannelFlags(const ChannelFlags& other) : bits_(other.bits()) {}
    ChannelFlags& operator=(const ChannelFlags& other) {
        bits_.store(other.bits(), std::memory_order_relaxed);
        return *this;
    }
    quint8 bits() const { return bits_.load(std::memory_order_relaxed); }
    bool has(quint8 bit) const { return bits() & bit; }
    void set(quint8 bit, bool on) {
        if (on) {
            bits_.fetch_or(bit, std::memory_order_relaxed);
        } else {
            bits_.fetch_and(quint8(~bit), std::memory_order_relaxed);
        }
    }

private:
    std::atomic<quint8> bits_{0};
};

class Channel : public store::KestObject {
public:
    Channel(QString id, QString title, QString streamUrl, QString playlistId,
            std::optional<QString> logo = std::nullopt, std::optional<QString> group = std::nullopt,
            std::optional<QString> epgChannelId = std::nullopt, bool isFavorite = false,
            std::optional<qint64> number = std::nullopt, qint64 archiveDays = 0,
            std::optional<qint64> sortIndex = std::nullopt);

    // Sizes of the texts in a packed string, in UTF-16 units; -1: none.
    struct Layout {
        qsizetype title = 0;
        qsizetype streamUrl = 0;
        qsizetype logo = -1;
        qsizetype epgChannelId = -1;
        qsizetype id = 0;
        // Units of the packed string: every text present plus its NUL.
        qsizetype size() const;
    };
    // Texts the caller has already written in packed order (see writePacked),
    // for readers that make many channels into shared blocks.
    Channel(QString packed, const Layout& layout, ChannelScopeRef scope, bool isFavorite,
            std::optional<qint64> number, qint64 archiveDays, std::optional<qint64> sortIndex);
    // Writes layout.size() units; returns the layout of what it wrote.
    static Layout writePacked(char16_t* out, QStringView title, QStringView streamUrl,
                              std::optional<QStringView> logo, std::optional<QStringView> epgChannelId,
                              QStringView id);
    // The same from Latin-1 texts (ASCII ones as a box holds them), widened as written.
    static Layout writePacked(char16_t* out, QLatin1String title, QLatin1String streamUrl,
                              std::optional<QLatin1String> logo, std::optional<QLatin1String> epgChannelId,
                              QLatin1String id);

    QString id() const { return slice(idAt(), layout_.id); }
    QString title() const { return slice(0, layout_.title); }
    QString streamUrl() const { return slice(urlAt(), layout_.streamUrl); }
    std::optional<QString> logo() const;
    const std::optional<QString>& group() const { return scope_->group; }   // none: the "__no_category__" group
    std::optional<QString> epgChannelId() const;   // compared with EpgProgram::channel
    const QString& playlistId() const { return scope_->playlistId; }
    bool isFavorite() const { return flags_.has(kFavorite); }
    std::optional<qint64> number() const;
    qint64 archiveDays() const { return archiveDays_; }   // catch-up days kept by the server; 0 = none
    std::optional<qint64> sortIndex() const;             // position in the source document or server list

    // Views into the channel's own storage: valid while it lives and is unchanged.
    QStringView idView() const { return view(idAt(), layout_.id); }
    QStringView titleView() const { return view(0, layout_.title); }
    QStringView streamUrlView() const { return view(urlAt(), layout_.streamUrl); }
    std::optional<QStringView> epgChannelIdView() const {
        if (layout_.epgChannelId < 0) return std::nullopt;
        return view(guideAt(), layout_.epgChannelId);
    }

    void setFavorite(bool favorite);   // the only field a stored channel changes
    void setId(const QString& id);

    // Field-by-field comparison; box binding is not part of a record's value.
    friend bool operator==(const Channel& a, const Channel& b);

private:
    enum : quint8 { kFavorite = 1, kNumber = 2, kSortIndex = 4 };

    qsizetype urlAt() const { return layout_.title + 1; }
    qsizetype logoAt() const { return urlAt() + layout_.streamUrl + 1; }
    qsizetype guideAt() const { return logoAt() + (layout_.logo < 0 ? 0 : layout_.logo + 1); }
    qsizetype idAt() const { return guideAt() + (layout_.epgChannelId < 0 ? 0 : layout_.epgChannelId + 1); }
    QStringView view(qsizetype at, qsizetype n) const { return QStringView(text_.constData() + at, n); }
    QString slice(qsizetype at, qsizetype n) const;
    void setInts(bool isFavorite, std::optional<qint64> number, std::optional<qint64> sortIndex);

    QString text_;
    ChannelScopeRef scope_;
    struct PackedLayout {
        quint32 title = 0, streamUrl = 0, id = 0;
        qint32 logo = -1, epgChannelId = -1;
    } layout_;
    ChannelFlags flags_;
    qint64 number_ = 0;
    qint64 archiveDays_ = 0;
    qint64 sortIndex_ = 0;
};

} // namespace oskelu::core

OSKELU_KEST_TYPE(oskelu::core::Channel, "Channel")
