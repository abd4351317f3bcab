#pragma once
// Box adapters of the stored records. Payload of a record: one byte with the
// field count, then per field its index byte and its value as a typed value.
// Readers ignore field indexes they do not know, so older versions read newer files.

#include "core/models/channel.h"
#include "core/models/iptv_playlist.h"
#include "store/type_adapter.h"

namespace oskelu::store {
class TypeRegistry;
}

namespace oskelu::core {

// One byte: 0 m3u, 1 xtream; any other byte reads as m3u.
class IptvPlaylistTypeAdapter : public store::TypeAdapter<IptvPlaylistType> {
public:
    int typeId() const override { return 0; }
    std::shared_ptr<IptvPlaylistType> read(store::BinaryReader& reader) const override;
    void write(store::BinaryWriter& writer, const IptvPlaylistType& value) const override;
};

// Fields 0 to 6; a record without field 6 gets the time of reading.
class IptvPlaylistAdapter : public store::TypeAdapter<IptvPlaylist> {
public:
    int typeId() const override { return 1; }
    std::shared_ptr<IptvPlaylist> read(store::BinaryReader& reader) const override;
    void write(store::BinaryWriter& writer, const IptvPlaylist& value) const override;
};

// Fields 0 to 10, optional ones written as null.
class ChannelAdapter : public store::TypeAdapter<Channel> {
public:
    int typeId() const override { return 2; }
    std::shared_ptr<Channel> read(store::BinaryReader& reader) const override;
    void write(store::BinaryWriter& writer, const Channel& value) const override;
};

// The three in their start-up order: IptvPlaylistType (0), IptvPlaylist (1), Channel (2).
// Ids already registered are skipped, so a second start-up in one process is harmless.
void registerRecordAdapters(store::TypeRegistry& registry);

} // namespace oskelu::core
