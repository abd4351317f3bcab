/*
 * Converts a film to JSON and back, writing each key even when an optional is empty, and leaving
 * the account's credentials out of the written address.
 */
#include "core/models/vod_item.h"

#include "core/models/strip_credentials.h"

namespace oskelu::core {

using namespace json_fields;

Json VodItem::toJson() const {
    Json j = Json::object();
    j["id"] = fromQString(id);
    j["name"] = fromQString(name);
    j["cover"] = textOrNullJson(cover);
    j["category"] = textOrNullJson(category);
    // The record itself keeps the full address, so comparing it with its read-back copy can fail
    // here alone.
    j["streamUrl"] = fromQString(stripCredentials(streamUrl));
    j["rating"] = textOrNullJson(rating);
    j["playlistId"] = fromQString(playlistId);
    return j;
}

VodItem VodItem::fromJson(const Json& json) {
    VodItem v;
    v.id = text(json, "id");
    v.name = text(json, "name");
    v.cover = textOrNull(json, "cover");
    v.category = textOrNull(json, "category");
    v.streamUrl = text(json, "streamUrl");
    v.rating = textOrNull(json, "rating");
    v.playlistId = text(json, "playlistId");
    return v;
}

} // namespace oskelu::core
