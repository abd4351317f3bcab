#pragma once

#include "core/models/channel.h"
#include "core/services/http_client.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace oskelu::core {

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
    static QCoro::Task<M3uParseResult> parse(QString url, QString playlistId, HttpOptions options = {});

    // Single pass over the UTF-8 bytes; malformed sequences in kept fields become
    // U+FFFD. Never fails: lines that fit no rule are skipped.
    static M3uParseResult parseContent(QByteArrayView content, const QString& playlistId);
    static M3uParseResult parseContent(const QString& content, const QString& playlistId);

    // Background worker's entry point: takes the body and the playlist id by value.
    static M3uParseResult _parseTask(std::pair<QByteArray, QString> input);

    // playlistId + "_m3u_" + 8 hex digits of FNV-1a-32 over the UTF-16 units of
    // name + "|" + url: stable across reloads, so favourites carry over. In a
    // parse, entries whose ids would be equal each add "_" and 8 hex digits
    // hashed from url + "|" + name, whatever their order in the document.
    static QString _stableId(const QString& playlistId, const QString& name, const QString& url);
};

} // namespace oskelu::core
