#pragma once

#include "core/models/channel.h"
#include "core/services/http_client.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace oskelu::core {

// A source that lists more channels than a playlist may hold (HttpLimits::playlistChannels).
class PlaylistTooLargeError : public std::runtime_error {
public:
    PlaylistTooLargeError(qint64 limit, const std::string& message)
        : std::runtime_error(message), limit_(limit) {}
    explicit PlaylistTooLargeError(qint64 limit)
        : PlaylistTooLargeError(limit, "the playlist lists more than " + std::to_string(limit) + " channels") {}
    qint64 limit() const { return limit_; }

private:
    qint64 limit_;
};

struct M3uParseResult {
    // Document order. Shared pointers, because that is how boxes and state hold
    // channels: a load stores these very objects.
    std::vector<std::shared_ptr<Channel>> channels;
    std::optional<QString> guideUrl;   // header's url-tvg, else x-tvg-url; "" when present but empty
};

// Turns an M3U document into the channels of one playlist. Stateless.
class M3uParser {
public:
    // Downloads the document (connect 15 s, receive 120 s unless the options say
    // otherwise) and parses it in a background worker. Download failures reach
    // the caller as the HTTP client's errors; nothing is parsed then.
    // More than maxChannels entries (negative: no bound) fail with PlaylistTooLargeError
    // before any channel is made.
    static QCoro::Task<M3uParseResult> parse(QString url, QString playlistId, HttpOptions options = {},
                                             qint64 maxChannels = -1);

    // Single pass over the UTF-8 bytes; malformed sequences in kept fields become
    // U+FFFD. Fails only past maxChannels: lines that fit no rule are skipped.
    static M3uParseResult parseContent(QByteArrayView content, const QString& playlistId, qint64 maxChannels = -1);
    static M3uParseResult parseContent(const QString& content, const QString& playlistId);

    // Background worker's entry point: takes the body and the playlist id by value.
    static M3uParseResult _parseTask(std::pair<QByteArray, QString> input, qint64 maxChannels = -1);

    // playlistId + "_m3u_" + 8 hex digits of FNV-1a-32 over the UTF-16 units of
    // name + "|" + url: stable across reloads, so favourites carry over. In a
    // parse, entries whose ids would be equal each add "_" and 8 hex digits
    // hashed from url + "|" + name, whatever their order in the document.
    static QString _stableId(const QString& playlistId, const QString& name, const QString& url);
};

} // namespace oskelu::core
