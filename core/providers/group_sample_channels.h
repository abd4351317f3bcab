#pragma once
// A large channel list shaped like published IPTV playlists, for tests and benchmarks:
// country-prefixed groups, adult groups, channels without a group, mixed-case and accented
// titles with repeats, source positions, a few favourites, listed in id order as the channel
// state lists them.
#include <QString>

#include <algorithm>
#include <memory>

#include "core/providers/group_keys.h"

namespace oskelu::core::sample {

inline ChannelList generateChannels(int count, const QString& playlistId = QStringLiteral("p1")) {
  static const char* const countries[] = {"UK", "US", "FR", "DE", "ES", "IT", "PT", "BR", "AR", "TR", "PL", "NL"};
  static const char* const topics[] = {"News", "Sport", "Movies", "Kids", "Music", "Documentary",
                                       "Entertainment", "Series", "VIP", "Regional", "4K", "Religion"};
  static const char* const adult[] = {"XXX Adults", "Adultos +18", "For Adults (18+)"};
  static const char* const names[] = {"Channel", "télé info", "SPORT extra", "Ciné Club", "kids zone",
                                      "Música TV", "Docu World", "Élite HD", "news 24", "ÖRF eins"};
  ChannelList out;
  out.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    std::optional<QString> group;
    if (i % 53 == 0) {
      group = std::nullopt;  // no group-title
    } else if (i % 211 == 0) {
      group = QString::fromUtf8(adult[(i / 211) % 3]);
    } else {
      const int g = (i / 37) % (12 * 12);  // runs of channels per group, as sources list them
      group = QStringLiteral("%1 | %2").arg(QString::fromUtf8(countries[g % 12]), QString::fromUtf8(topics[g / 12]));
    }
    const QString title = QStringLiteral("%1 %2").arg(QString::fromUtf8(names[(i * 7) % 10])).arg(i % 1500);
    // Ids as the M3U parser makes them: playlist id and a hash, unrelated to the position.
    const QString id = QStringLiteral("%1_m3u_%2").arg(playlistId).arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0'));
    out.push_back(std::make_shared<Channel>(id, title, QStringLiteral("http://stream.example.net/live/%1.ts").arg(i),
                                            playlistId, std::nullopt, group, std::nullopt, i % 50 == 7,
                                            std::nullopt, 0, qint64(i)));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->id() < b->id(); });
  return out;
}

}  // namespace oskelu::core::sample
