#include "core/providers/channel_sort.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

namespace oskelu::core {

namespace {

// A channel's place in a sort: one key computed once, then the index into the input.
template <class Key>
struct Keyed {
  Key key;
  std::size_t at;
};

// The channels in the order of `keyed`. Copying a pointer touches its record's counter,
// scattered in memory like the records: fetch ahead.
template <class Key>
ChannelList gather(const ChannelList& channels, const std::vector<Keyed<Key>>& keyed) {
  ChannelList out;
  out.reserve(channels.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    if (i + 16 < keyed.size()) __builtin_prefetch(channels[keyed[i + 16].at].get());
    out.push_back(channels[keyed[i].at]);
  }
  return out;
}

template <class Key, class Less>
ChannelList sortByKey(const ChannelList& channels, std::vector<Keyed<Key>> keyed, Less less) {
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed<Key>& a, const Keyed<Key>& b) { return less(a.key, b.key); });
  return gather(channels, keyed);
}

// Loaders number a playlist's channels 0, 1, 2, ...: when every index is there once and
// they fill a range as long as the list, each channel's place is its index, found in one
// pass instead of a sort. None otherwise.
std::optional<ChannelList> byDistinctDenseIndex(const ChannelList& channels) {
  if (channels.empty()) return std::nullopt;
  qint64 lowest = std::numeric_limits<qint64>::max(), highest = std::numeric_limits<qint64>::min();
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i + 16 < channels.size()) __builtin_prefetch(channels[i + 16].get());
    const std::optional<qint64> index = channels[i]->sortIndex();
    if (!index) return std::nullopt;
    lowest = std::min(lowest, *index);
    highest = std::max(highest, *index);
  }
  if (highest - lowest != qint64(channels.size()) - 1) return std::nullopt;
  ChannelList out(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i + 16 < channels.size()) __builtin_prefetch(channels[i + 16].get());
    std::shared_ptr<Channel>& place = out[std::size_t(*channels[i]->sortIndex() - lowest)];
    if (place) return std::nullopt;  // an index twice: ties go by position, as the sort has it
    place = channels[i];
  }
  return out;
}

ChannelList byDefaultOrder(const ChannelList& channels) {
  if (std::optional<ChannelList> placed = byDistinctDenseIndex(channels)) return std::move(*placed);
  struct Key {
    bool unindexed;
    qint64 index;
    std::size_t position;  // in the input; a repeated id takes its later position
  };
  std::vector<Keyed<Key>> keyed;
  keyed.reserve(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i + 16 < channels.size()) __builtin_prefetch(channels[i + 16].get());
    const Channel& c = *channels[i];
    keyed.push_back({{!c.sortIndex(), c.sortIndex().value_or(0), i}, i});
  }
  const auto tied = [](const Key& a, const Key& b) {
    return a.unindexed == b.unindexed && (a.unindexed || a.index == b.index);
  };
  const auto less = [](const Key& a, const Key& b) {
    if (a.unindexed != b.unindexed) return !a.unindexed;
    if (!a.unindexed && a.index != b.index) return a.index < b.index;
    return a.position < b.position;
  };
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.key, b.key); });

  // Positions by id matter only inside runs of equal keys; sources rarely have such runs,
  // so the ids are looked up only for their members.
  QHash<QString, std::size_t> lastPosition;
  for (std::size_t i = 1; i < keyed.size(); ++i) {
    if (tied(keyed[i - 1].key, keyed[i].key)) {
      lastPosition.insert(channels[keyed[i - 1].at]->id(), 0);
      lastPosition.insert(channels[keyed[i].at]->id(), 0);
    }
  }
  if (!lastPosition.isEmpty()) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
      auto it = lastPosition.find(channels[i]->id());
      if (it != lastPosition.end()) *it = i;
    }
    for (auto& k : keyed) {
      auto it = lastPosition.constFind(channels[k.at]->id());
      if (it != lastPosition.cend()) k.key.position = *it;
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.key, b.key); });
  }
  return gather(channels, keyed);
}

// Lower-cased titles packed in one buffer, each with its first four code units as a number
// that compares like them: most comparisons end there, without touching the text.
class NameKeys {
 public:
  struct Key {
    quint64 prefix;
    quint32 offset;
    quint32 length;
  };

  // Fills `keys` with one key per channel, in input order.
  NameKeys(const ChannelList& channels, std::vector<Keyed<Key>>& keys) {
    keys.reserve(channels.size());
    text_.reserve(qsizetype(channels.size()) * 16);
    for (std::size_t i = 0; i < channels.size(); ++i) {
      // The records lie scattered in memory: fetch ahead, then their titles' text.
      if (i + 24 < channels.size()) __builtin_prefetch(channels[i + 24].get());
      if (i + 8 < channels.size()) __builtin_prefetch(channels[i + 8]->titleView().data());
      const qsizetype offset = text_.size();
      appendLower(channels[i]->title());
      const QStringView lower = QStringView(text_).mid(offset);
      quint64 prefix = 0;
      for (int j = 0; j < 4; ++j) prefix = (prefix << 16) | (j < lower.size() ? lower[j].unicode() : 0u);
      keys.push_back({{prefix, quint32(offset), quint32(lower.size())}, i});
    }
    base_ = reinterpret_cast<const char16_t*>(text_.constData());
  }
  bool less(const Key& a, const Key& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // Equal prefixes (a zero pad included): the first units that differ decide, else the length.
    const char16_t* pa = base_ + a.offset;
    const char16_t* pb = base_ + b.offset;
    const quint32 n = std::min(a.length, b.length);
    for (quint32 i = std::min<quint32>(4, n); i < n; ++i)
      if (pa[i] != pb[i]) return pa[i] < pb[i];
    return a.length < b.length;
  }

 private:
  // As QString::toLower, without its per-string cost: code units map one to one except
  // surrogates and U+0130 (lowered to two units), which take the full path.
  void appendLower(const QString& title) {
    for (QChar ch : title) {
      const char16_t u = ch.unicode();
      if (QChar::isSurrogate(u) || u == 0x130) {
        text_.append(title.toLower());
        return;
      }
    }
    const qsizetype start = text_.size();
    text_.resize(start + title.size());
    QChar* out = text_.data() + start;
    for (QChar ch : title) {
      const char16_t u = ch.unicode();
      *out++ = u < 0x80 ? QChar(u >= 'A' && u <= 'Z' ? u + 32 : u) : QChar(QChar::toLower(char32_t(u)));
    }
  }

  QString text_;
  const char16_t* base_ = nullptr;
};

ChannelList byName(const ChannelList& channels, bool descending) {
  std::vector<Keyed<NameKeys::Key>> keyed;
  const NameKeys names(channels, keyed);
  if (descending)
    return sortByKey(channels, std::move(keyed), [&](const auto& a, const auto& b) { return names.less(b, a); });
  return sortByKey(channels, std::move(keyed), [&](const auto& a, const auto& b) { return names.less(a, b); });
}

ChannelList byFavoriteMark(const ChannelList& channels) {
  ChannelList out = channels;
  std::stable_partition(out.begin(), out.end(), [](const auto& c) { return c->isFavorite(); });
  return out;
}

// The user's order over the playlist's own: the channel state lists channels by id, which
// is no order anyone chose, so what the saved order leaves open (all of it while none is
// saved) goes by the source's order.
ChannelList byCustomOrder(const ChannelList& input, const QStringList& favoriteOrder) {
  const ChannelList channels = byDefaultOrder(input);
  if (favoriteOrder.isEmpty()) return channels;
  QHash<QString, int> position;
  position.reserve(favoriteOrder.size());
  for (qsizetype i = 0; i < favoriteOrder.size(); ++i) position.insert(favoriteOrder[i], int(i));  // later wins
  std::vector<Keyed<int>> keyed;
  keyed.reserve(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) keyed.push_back({position.value(channels[i]->id(), kUnlistedPosition), i});
  return sortByKey(channels, std::move(keyed), std::less<int>());
}

}  // namespace

std::optional<ChannelSortOrder> channelSortOrderFromIndex(qint64 index) {
  if (index < 0 || index > 4) return std::nullopt;
  return static_cast<ChannelSortOrder>(index);
}

ChannelList applySortOrder(const ChannelList& channels, ChannelSortOrder order, const QStringList& favoriteOrder) {
  switch (order) {
    case ChannelSortOrder::defaultOrder:
      return byDefaultOrder(channels);
    case ChannelSortOrder::nameAz:
      return byName(channels, false);
    case ChannelSortOrder::nameZa:
      return byName(channels, true);
    case ChannelSortOrder::favoritesFirst:
      return byFavoriteMark(channels);
    case ChannelSortOrder::custom:
      return byCustomOrder(channels, favoriteOrder);
  }
  return channels;
}

ChannelSortNotifier::ChannelSortNotifier(state::Ref ref)
    : StoredSettingNotifier(ref, {kChannelSortOrderPreference, "channel sort order", ChannelSortOrder::defaultOrder,
                                  &channelSortOrderFromIndex}) {}

const state::NotifierProvider<ChannelSortNotifier> channelSortProvider{
    [](state::Ref ref) { return std::make_unique<ChannelSortNotifier>(ref); }, "channelSort"};

}  // namespace oskelu::core
