/*
 * Checks that channels return the texts and values they were given, whether built by the Channel
 * constructor or through ChannelMaker's shared storage. A table of text combinations drives both
 * paths through one helper and compares the results with each other. Further tests cover equality
 * between absent, zero and empty values, and the sharing of one scope among channels of the same
 * playlist and group.
 */
#include "core/models/channel.h"
#include "core/models/channel_runs.h"

#include <gtest/gtest.h>

using namespace oskelu::core;

namespace {

struct Texts {
    QString id, title, url;
    std::optional<QString> logo, group, guide;
};

// The optionals are compared whole, so an empty logo, group or guide in place of none fails. The
// playlist is fixed, so callers must build their channels with "p".
void expectTexts(const Channel& c, const Texts& t) {
    EXPECT_EQ(c.id(), t.id);
    EXPECT_EQ(c.title(), t.title);
    EXPECT_EQ(c.streamUrl(), t.url);
    EXPECT_EQ(c.logo(), t.logo);
    EXPECT_EQ(c.group(), t.group);
    EXPECT_EQ(c.epgChannelId(), t.guide);
    EXPECT_EQ(c.playlistId(), "p");
    // Every text is terminated where it ends, whatever follows it in storage.
    EXPECT_EQ(c.title().utf16()[t.title.size()], 0);
    EXPECT_EQ(c.streamUrl().utf16()[t.url.size()], 0);
}

} // namespace

TEST(ChannelTest, EachTextComesBackAsItWentInWhicheverArePresent) {
    // Five texts of 3000 units, each with its NUL, need 15005 units, far over the 500 that
    // TextPack puts in a block, so make() gives this channel a string of its own.
    const QString longText(3000, QChar(u'\u00e9'));
    const Texts cases[] = {
        {"a", "Title", "http://u", std::nullopt, std::nullopt, std::nullopt},
        {"a", "Title", "http://u", QString("logo"), QString("News"), QString("guide")},
        {"a", "Title", "http://u", std::nullopt, QString("News"), QString("guide")},   // guide without logo
        {"a", "Title", "http://u", QString("logo"), std::nullopt, std::nullopt},
        {"a", "", "", QString(""), QString(""), QString("")},                           // empty, not none
        {"", "Caf\u00e9 \U0001F4FA", "http://x/\u00fc", QString("\u30c6\u30ec\u30d3"), std::nullopt, QString("g")},
        {longText, longText, longText, longText, longText, longText},                   // beyond a shared block
    };
    ChannelMaker maker;
    for (const Texts& t : cases) {
        SCOPED_TRACE(t.id.left(20).toStdString() + " " + t.title.left(20).toStdString());
        // The values 7, 3 and 9 differ so that a mix-up of number, archive days and sort index
        // shows.
        const Channel single(t.id, t.title, t.url, "p", t.logo, t.group, t.guide, true, 7, 3, 9);
        const auto made = maker.make(t.id, t.title, t.url, "p", t.logo, t.group, t.guide, true, 7, 3, 9);
        expectTexts(single, t);
        expectTexts(*made, t);
        EXPECT_EQ(single, *made);
        EXPECT_TRUE(made->isFavorite());
        EXPECT_EQ(made->number(), 7);
        EXPECT_EQ(made->archiveDays(), 3);
        EXPECT_EQ(made->sortIndex(), 9);

        // A new id leaves the other texts as they were, in the channel and its copies.
        Channel renamed = *made;
        // Up to here both channels share one packed string. The new id is two units longer, so
        // writing it in place would change *made and run past the old id's end.
        renamed.setId(t.id + "_2");
        Texts after = t;
        after.id += "_2";
        expectTexts(renamed, after);
        expectTexts(*made, t);
    }
}

TEST(ChannelTest, FavouriteAndNoneStayApartFromZero) {
    Channel c("a", "t", "u", "p");
    EXPECT_FALSE(c.isFavorite());
    EXPECT_EQ(c.number(), std::nullopt);
    EXPECT_EQ(c.sortIndex(), std::nullopt);
    c.setFavorite(true);
    EXPECT_TRUE(c.isFavorite());
    EXPECT_NE(c, Channel("a", "t", "u", "p"));
    c.setFavorite(false);
    EXPECT_EQ(c, Channel("a", "t", "u", "p"));
    // Number 0 is a value and differs from no number, though number_ itself is 0 in both.
    EXPECT_NE(Channel("a", "t", "u", "p", std::nullopt, std::nullopt, std::nullopt, false, 0),
              Channel("a", "t", "u", "p"));
    // A null QString still counts as a group that is present, so it differs from none.
    EXPECT_NE(Channel("a", "t", "u", "p", std::nullopt, QString()), Channel("a", "t", "u", "p"));
}

TEST(ChannelTest, ChannelsOfOneGroupShareTheirScope) {
    ChannelMaker maker;
    const auto a = maker.make("a", "A", "u", "p", std::nullopt, QString("News"), std::nullopt, false, {}, 0, {});
    const auto b = maker.make("b", "B", "u", "p", std::nullopt, QString("Sport"), std::nullopt, false, {}, 0, {});
    const auto c = maker.make("c", "C", "u", "p", std::nullopt, QString("News"), std::nullopt, false, {}, 0, {});
    const auto d = maker.make("d", "D", "u", "q", std::nullopt, QString("News"), std::nullopt, false, {}, 0, {});
    // group() returns a reference into the scope, so equal addresses prove one shared ChannelScope
    // and not just equal texts.
    EXPECT_EQ(&a->group(), &c->group());   // back to an earlier group, not only the last one
    EXPECT_NE(&a->group(), &b->group());
    EXPECT_NE(&a->group(), &d->group());   // another playlist
    EXPECT_EQ(d->playlistId(), "q");
    EXPECT_EQ(c->group(), QString("News"));
}
