/*
 * Converts series and episodes to JSON and back field by field, writing null for a missing
 * optional and failing on a required field that is absent or of the wrong type.
 */
#include "core/models/series_item.h"

#include "core/models/strip_credentials.h"

namespace oskelu::core {

using namespace json_fields;

Json SeriesItem::toJson() const {
    Json j = Json::object();
    j["id"] = fromQString(id);
    j["name"] = fromQString(name);
    j["cover"] = textOrNullJson(cover);
    j["category"] = textOrNullJson(category);
    j["playlistId"] = fromQString(playlistId);
    return j;
}

SeriesItem SeriesItem::fromJson(const Json& json) {
    SeriesItem s;
    s.id = text(json, "id");
    s.name = text(json, "name");
    s.cover = textOrNull(json, "cover");
    s.category = textOrNull(json, "category");
    s.playlistId = text(json, "playlistId");
    return s;
}

Json SeriesEpisode::toJson() const {
    Json j = Json::object();
    j["id"] = fromQString(id);
    j["title"] = fromQString(title);
    j["season"] = season;
    j["episode"] = episode;
    // Only the written form is stripped; the record keeps its full address, so an episode read
    // back can differ from the one written.
    j["streamUrl"] = fromQString(stripCredentials(streamUrl));
    return j;
}

SeriesEpisode SeriesEpisode::fromJson(const Json& json) {
    SeriesEpisode e;
    e.id = text(json, "id");
    e.title = text(json, "title");
    e.season = integer(json, "season");
    e.episode = integer(json, "episode");
    e.streamUrl = text(json, "streamUrl");
    return e;
}

} // namespace oskelu::core
