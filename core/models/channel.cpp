/*
 * Stores a channel's five texts in one UTF-16 buffer and reads them back as slices that share it.
 * Layout holds the lengths, with -1 for an absent logo or guide id, and positions follow from
 * those lengths, so the writing order, Layout::size() and the offsets have to agree. A channel is
 * built either from separate strings or from text that writePacked has already filled. Playlist
 * and group sit in a scope object that ChannelScopes shares between channels.
 */
#include "core/models/channel.h"

#include <algorithm>

namespace oskelu::core {

namespace {

// Returns the position after the terminator, where the next text starts; the caller must have room
// for s.size() + 1 units.
char16_t* put(char16_t* out, QStringView s) {
    out = std::copy_n(s.utf16(), s.size(), out);
    *out++ = u'\0';   // every slice is read as a terminated QString
    return out;
}

char16_t* put(char16_t* out, QLatin1String s) {
    // The step through uchar keeps Latin-1 above 0x7F intact: where char is signed, 0xE9 would
    // otherwise widen to 0xFFE9.
    out = std::transform(s.begin(), s.end(), out, [](char c) { return char16_t(uchar(c)); });
    *out++ = u'\0';
    return out;
}

// Writes title, stream URL, logo, guide id and id in that order. An absent part takes no space,
// not even a terminator, while an empty one leaves its terminator and length 0, which keeps the
// two apart. The buffer must hold Layout::size() units.
template <class View>
Channel::Layout packInOrder(char16_t* out, View title, View streamUrl, std::optional<View> logo,
                            std::optional<View> epgChannelId, View id) {
    out = put(out, title);
    out = put(out, streamUrl);
    if (logo) {
        out = put(out, *logo);
    }
    if (epgChannelId) {
        out = put(out, *epgChannelId);
    }
    put(out, id);
    return Channel::Layout{title.size(), streamUrl.size(), logo ? logo->size() : -1,
                           epgChannelId ? epgChannelId->size() : -1, id.size()};
}

} // namespace

// Returns a shared scope for the playlist and group, cached for one playlist at a time. No group
// and an empty group name are different scopes.
ChannelScopeRef ChannelScopes::get(const QString& playlistId, const std::optional<QString>& group) {
    // Records come in runs of one playlist and group.
    if (last_ && last_->playlistId == playlistId && last_->group == group) {
        return last_;
    }
    // groups_ is keyed by group name alone, so it must be emptied when the playlist changes, or a
    // group of the same name would return the old playlist's scope.
    if (!none_ || none_->playlistId != playlistId) {
        none_ = ChannelScopeRef(new ChannelScope(playlistId, std::nullopt));
        groups_.clear();
    }
    if (!group) {
        return last_ = none_;
    }
    if (auto it = groups_.constFind(*group); it != groups_.constEnd()) {
        return last_ = *it;
    }
    // Taking the playlist id from none_ lets the group scopes share one string instead of each
    // holding the caller's copy.
    last_ = ChannelScopeRef(new ChannelScope(none_->playlistId, group));
    // Past the limit a group still gets a scope, but it is reused only while the run lasts,
    // through last_.
    if (groups_.size() < kMaxGroups) {
        groups_.insert(*group, last_);
    }
    return last_;
}

qsizetype Channel::Layout::size() const {
    // Title "A", URL "u", no logo, an empty guide id and id "7" need 2 + 2 + 0 + 1 + 2 = 7 units.
    return title + 1 + streamUrl + 1 + (logo < 0 ? 0 : logo + 1) + (epgChannelId < 0 ? 0 : epgChannelId + 1) + id + 1;
}

Channel::Layout Channel::writePacked(char16_t* out, QStringView title, QStringView streamUrl,
                                     std::optional<QStringView> logo, std::optional<QStringView> epgChannelId,
                                     QStringView id) {
    return packInOrder(out, title, streamUrl, logo, epgChannelId, id);
}

Channel::Layout Channel::writePacked(char16_t* out, QLatin1String title, QLatin1String streamUrl,
                                     std::optional<QLatin1String> logo, std::optional<QLatin1String> epgChannelId,
                                     QLatin1String id) {
    return packInOrder(out, title, streamUrl, logo, epgChannelId, id);
}

Channel::Channel(QString id, QString title, QString streamUrl, QString playlistId, std::optional<QString> logo,
                 std::optional<QString> group, std::optional<QString> epgChannelId, bool isFavorite,
                 std::optional<qint64> number, qint64 archiveDays, std::optional<qint64> sortIndex)
    : scope_(new ChannelScope(std::move(playlistId), std::move(group))), archiveDays_(archiveDays) {
    const auto optView = [](const std::optional<QString>& s) {
        return s ? std::optional<QStringView>(*s) : std::nullopt;
    };
    // The lengths are needed before writing, to size the buffer in one allocation.
    const Layout layout{title.size(), streamUrl.size(), logo ? logo->size() : -1,
                        epgChannelId ? epgChannelId->size() : -1, id.size()};
    // May stay uninitialized because writePacked fills exactly layout.size() units, terminators
    // included.
    text_ = QString(layout.size(), Qt::Uninitialized);
    writePacked(reinterpret_cast<char16_t*>(text_.data()), title, streamUrl, optView(logo), optView(epgChannelId), id);
    layout_ = {quint32(layout.title), quint32(layout.streamUrl), quint32(layout.id), qint32(layout.logo),
               qint32(layout.epgChannelId)};
    setInts(isFavorite, number, sortIndex);
}

Channel::Channel(QString packed, const Layout& layout, ChannelScopeRef scope, bool isFavorite,
                 std::optional<qint64> number, qint64 archiveDays, std::optional<qint64> sortIndex)
    : text_(std::move(packed)), scope_(std::move(scope)),
      layout_{quint32(layout.title), quint32(layout.streamUrl), quint32(layout.id), qint32(layout.logo),
              qint32(layout.epgChannelId)},
      archiveDays_(archiveDays) {
    // The layout must be the one writePacked returned for this text. The assertion compares only
    // the total length, and only in builds with assertions on.
    Q_ASSERT(text_.size() == layout.size());
    setInts(isFavorite, number, sortIndex);
}

// Records presence in flags, so a number or sort index of 0 differs from none. It sets those two
// flags but does not clear them, so it suits only a newly constructed object.
void Channel::setInts(bool isFavorite, std::optional<qint64> number, std::optional<qint64> sortIndex) {
    flags_.set(kFavorite, isFavorite);
    if (number) {
        number_ = *number;
        flags_.set(kNumber, true);
    }
    if (sortIndex) {
        sortIndex_ = *sortIndex;
        flags_.set(kSortIndex, true);
    }
}

// Makes a QString over part of the buffer without copying. The pointer constructor takes over a
// reference without adding one, so the count is raised first; otherwise the block would be freed
// too early. The raised count also makes a later write to either string detach. A short slice
// keeps the whole buffer alive.
QString Channel::slice(qsizetype at, qsizetype n) const {
    QString::DataPointer& whole = const_cast<QString&>(text_).data_ptr();
    if (QArrayData* d = whole.d_ptr()) {
        d->ref();
    }
    return QString(QString::DataPointer(whole.d_ptr(), whole.data() + at, n));
}

std::optional<QString> Channel::logo() const {
    return layout_.logo < 0 ? std::nullopt : std::optional<QString>(slice(logoAt(), layout_.logo));
}

std::optional<QString> Channel::epgChannelId() const {
    return layout_.epgChannelId < 0 ? std::nullopt : std::optional<QString>(slice(guideAt(), layout_.epgChannelId));
}

std::optional<qint64> Channel::number() const {
    return flags_.has(kNumber) ? std::optional<qint64>(number_) : std::nullopt;
}

std::optional<qint64> Channel::sortIndex() const {
    return flags_.has(kSortIndex) ? std::optional<qint64>(sortIndex_) : std::nullopt;
}

void Channel::setFavorite(bool favorite) {
    flags_.set(kFavorite, favorite);
}

// Builds a new buffer rather than editing in place, since the id's length may change and earlier
// slices may share the old text.
void Channel::setId(const QString& id) {
    const auto optView = [](qsizetype n, QStringView at) {
        return n < 0 ? std::nullopt : std::optional<QStringView>(at.first(n));
    };
    const std::optional<QStringView> logoView = optView(layout_.logo, QStringView(text_).sliced(logoAt()));
    const std::optional<QStringView> guideView =
        optView(layout_.epgChannelId, QStringView(text_).sliced(guideAt()));
    const Layout layout{layout_.title, layout_.streamUrl, layout_.logo, layout_.epgChannelId, id.size()};
    QString text(layout.size(), Qt::Uninitialized);
    writePacked(reinterpret_cast<char16_t*>(text.data()), titleView(), streamUrlView(), logoView, guideView, id);
    // The views passed to writePacked point into the old text, so it is replaced only after the
    // copy. The id length has to follow at once, as both describe the same buffer.
    text_ = std::move(text);
    layout_.id = quint32(id.size());
}

// Playlist and group are compared by value, so channels with separate scope objects can be equal.
// Number and sort index go through their getters, which keeps a stored value without its flag out
// of the result.
bool operator==(const Channel& a, const Channel& b) {
    return a.idView() == b.idView() && a.titleView() == b.titleView() && a.streamUrlView() == b.streamUrlView() &&
           a.logo() == b.logo() && a.group() == b.group() && a.epgChannelId() == b.epgChannelId() &&
           a.playlistId() == b.playlistId() && a.isFavorite() == b.isFavorite() && a.number() == b.number() &&
           a.archiveDays_ == b.archiveDays_ && a.sortIndex() == b.sortIndex();
}

} // namespace oskelu::core
