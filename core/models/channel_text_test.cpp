/*
 * Checks the lifetime and independence of objects that share an allocation. The TextPack tests
 * compare packed strings after their pack is gone, after a neighbour changes, and while another
 * thread releases copies. The ChannelRuns test follows channels past the life of their maker until
 * the last pointer to their run is dropped.
 */
#include "core/models/channel_runs.h"
#include "core/models/channel_text.h"

#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <vector>

using namespace oskelu::core;

TEST(TextPack, KeepsValuesAndOutlivesThePack) {
    const QStringList inputs = {"a", QString::fromUtf8("Télé テレビ 😀"), QString(200, 'x'), QString(201, 'y'), "",
                                QString()};
    std::vector<QString> out;
    {
        TextPack pack;
        // A round takes about 425 units with the NULs, so 50 rounds fill more than five blocks of
        // 4000.
        for (int round = 0; round < 50; ++round) {   // several blocks
            for (const QString& s : inputs) {
                out.push_back(pack.add(s));
            }
            out.push_back(pack.addAscii("ascii " + std::to_string(round)));
        }
    }
    // Index 5 is the null input. QString compares null and empty as equal, so the loop below would
    // not notice the difference.
    EXPECT_TRUE(out[5].isNull());
    for (size_t i = 0; i < out.size(); ++i) {
        // Each round adds seven strings, the six inputs and one ASCII text: i = 13 gives k = 6 and
        // round 1, hence "ascii 1".
        const size_t k = i % (inputs.size() + 1);
        const QString want = k < size_t(inputs.size()) ? inputs[qsizetype(k)]
                                                       : "ascii " + QString::number(i / (inputs.size() + 1));
        ASSERT_EQ(out[i], want) << i;
        ASSERT_EQ(out[i].utf16()[out[i].size()], 0) << i;   // terminated, as QString's data is read
    }
}

TEST(TextPack, ChangingOneStringLeavesItsNeighboursAlone) {
    using Change = void (*)(QString&);
    const Change changes[] = {
        [](QString& s) { s.append("++++++++"); },
        [](QString& s) { s.prepend("--------"); },
        [](QString& s) { s.data()[0] = u'#'; },
        [](QString& s) { s.resize(s.size() + 8, u'!'); },
        [](QString& s) { s.replace(0, 1, "########"); },
        [](QString& s) { s.chop(1); s.append("tail-tail"); },
        [](QString& s) { s.squeeze(); s += '.'; },
    };
    for (size_t c = 0; c < std::size(changes); ++c) {
        SCOPED_TRACE(c);
        TextPack pack;
        QString before = pack.addAscii("before");
        QString middle = pack.addAscii("middle");
        QString after = pack.addAscii("after");
        changes[c](middle);
        EXPECT_EQ(before, "before");
        EXPECT_EQ(after, "after");
        // Alone in its block: a change in place must not reach the next string made.
        QString last = pack.addAscii("last");
        // Now the block is held by last and by the pack's own block_. That second reference makes
        // the change copy last out; otherwise it could grow in place over the room "next" is about
        // to take.
        before = after = QString();
        changes[c](last);
        EXPECT_EQ(pack.addAscii("next"), "next");
    }
}

TEST(TextPack, StringsCrossThreads) {
    std::vector<QString> made;
    TextPack pack;
    for (int i = 0; i < 5000; ++i) {
        made.push_back(pack.addAscii("t" + std::to_string(i)));
    }
    // Copies are released on another thread while this one keeps packing into the same blocks.
    std::vector<QString> copies = made;
    // The thread works on copies by reference, so this function leaves that vector alone until
    // wait() returns. The two threads meet only in the blocks' reference counts.
    QThread* t = QThread::create([&copies] { copies.clear(); });
    t->start();
    for (int i = 0; i < 5000; ++i) {
        made.push_back(pack.addAscii("u" + std::to_string(i)));
    }
    t->wait();
    delete t;
    EXPECT_EQ(made[4999], "t4999");
    EXPECT_EQ(made[9999], "u4999");
}

TEST(ChannelRuns, RecordsLiveOnTheirOwnAndAreDestroyedOnce) {
    const QString shared = QString(300, 's');   // each record holds a copy; the count shows destruction
    std::vector<std::shared_ptr<Channel>> kept;
    std::weak_ptr<Channel> watch;
    {
        // Leaving this scope drops the maker's hold on the last run, so from then on only the
        // pointers in kept keep runs alive.
        ChannelRuns runs;
        // Records 0 to 31, 32 to 63, 64 to 95 and 96 to 99 make four runs. The last holds four
        // channels, so its destructor must stop at count and not touch the unused cells.
        for (int i = 0; i < 100; ++i) {   // spans several runs
            auto c = runs.make(QString::number(i), shared, "u", "p");
            if (i % 3 == 0) {
                kept.push_back(c);
            }
            if (i == 99) {
                watch = c;
            }
        }
    }
    ASSERT_EQ(kept.size(), 34u);
    for (size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(kept[k]->id(), QString::number(k * 3));
        EXPECT_EQ(kept[k]->title(), shared);
        EXPECT_FALSE(kept[k]->isInBox());
    }
    EXPECT_FALSE(watch.expired());   // 99 shares its run with 96
    kept.clear();
    // A pointer to one channel counts for its whole run, so the watch expires only when no channel
    // of that run is held.
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(shared.isDetached());   // every record's copy gone
}
