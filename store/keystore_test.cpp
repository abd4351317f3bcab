// The in-memory index: key order, displaced counts, and undoing batches whose file
// write failed while later batches are still pending.
#include <gtest/gtest.h>

#include "store/box.h"
#include "store/kest.h"
#include "store/keystore.h"
#include "store/store_test_support.h"

using namespace oskelu::store;
using testing_records::Station;
using testing_records::station;

namespace {

FramePtr put(Key k, Value v) { return Frame::make(std::move(k), std::move(v)); }
FramePtr del(Key k) { return Frame::deletion(std::move(k)); }

TEST(Keystore, KeysComeOutIntegersFirstThenTextsByUtf16Units) {
  Keystore ks;
  const QString supplementary = QString::fromUtf8("\xF0\x9F\x98\x80");  // surrogates D83D DE00
  const QString privateUse = QString(QChar(0xE000));
  for (Key k : {Key("b"), Key(10), Key("B"), Key(privateUse), Key(2), Key("a"), Key(supplementary)})
    ks.insert(put(k, 1));
  // UTF-16 units decide among texts: D83D sorts before E000, although the character's code point
  // lies above U+E000. Integers compare as numbers, so 2 comes before 10.
  const std::vector<Key> expected = {Key(2), Key(10), Key("B"), Key("a"), Key("b"), Key(supplementary),
                                     Key(privateUse)};
  EXPECT_EQ(ks.getKeys(), expected);
}

TEST(Keystore, DisplacedEntriesAreCountedButAbsentDeletionsAreNot) {
  Keystore ks;
  ks.insert(put(1, "a"));
  EXPECT_EQ(ks.deletedEntries(), 0);
  ks.insert(put(1, "b"));
  EXPECT_EQ(ks.deletedEntries(), 1);
  EXPECT_EQ(ks.insert(del(99)), nullptr);
  EXPECT_EQ(ks.deletedEntries(), 1);
  EXPECT_NE(ks.insert(del(1)), nullptr);
  EXPECT_EQ(ks.deletedEntries(), 2);
  // Both keys are absent, so the batch changes nothing and is not queued.
  EXPECT_FALSE(ks.beginTransaction({del(5), del(6)}));
  EXPECT_EQ(ks.pendingTransactions(), 0u);
}

// Two pending batches A and B; A's write fails, then B's succeeds or fails.
TEST(Keystore, CancellingHandsDisplacedFramesToLaterBatches) {
  // Each case follows key k through A and B: it ends as B's value if B is written, or as it was
  // before A if both fail.
  struct Case {
    const char* name;
    bool presentBefore;
    bool bFails;
    std::optional<QString> expected;  // value of k at the end; none = absent
  } cases[] = {
      {"k absent, A fails, B succeeds", false, false, QString("B")},
      {"k absent, both fail", false, true, std::nullopt},
      {"k present, A fails, B succeeds", true, false, QString("B")},
      {"k present, both fail", true, true, QString("f0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Keystore ks;
    FramePtr f0 = put("k", "f0");
    if (c.presentBefore) ks.insert(f0);
    ASSERT_TRUE(ks.beginTransaction({put("k", "A")}));
    ASSERT_TRUE(ks.beginTransaction({put("k", "B")}));
    // B has already displaced A's frame, so the index keeps B's value. Only B's undo record
    // changes: it gets f0, or loses its entry where k was absent.
    ks.cancelTransaction();  // A
    ASSERT_TRUE(ks.get("k"));
    EXPECT_EQ(ks.get("k")->value, Value("B"));
    // B now holds exactly what stood before A.
    EXPECT_EQ(ks.committedFrames().size(), c.presentBefore ? 1u : 0u);
    // With both failed, B's record restores f0, or k is removed where nothing stood before.
    if (c.bFails) ks.cancelTransaction();
    else ks.commitTransaction();
    auto f = ks.get("k");
    if (c.expected) {
      ASSERT_TRUE(f);
      EXPECT_EQ(f->value, Value(*c.expected));
    } else {
      EXPECT_FALSE(f);
    }
    EXPECT_EQ(ks.pendingTransactions(), 0u);
  }
}

TEST(Keystore, CancellingADeletionRestoresTheEntry) {
  Keystore ks;
  FramePtr f0 = put(3, "x");
  ks.insert(f0);
  ASSERT_TRUE(ks.beginTransaction({del(3), put(4, "y")}));
  EXPECT_FALSE(ks.containsKey(3));
  // The deletion raised the count from 0 to 1. Cancelling takes that back, puts the same frame f0
  // under 3 again and removes 4, which was new.
  ks.cancelTransaction();
  EXPECT_EQ(ks.get(3), f0);
  EXPECT_FALSE(ks.containsKey(4));
  // The file never held the batch: nothing it superseded counts towards compaction.
  EXPECT_EQ(ks.deletedEntries(), 0);
}

TEST(Keystore, CommittedViewLeavesOutWhatPendingBatchesChanged) {
  Keystore ks;
  FramePtr a = put("a", 1), b = put("b", 2);
  a->offset = 0;
  b->offset = 20;
  ks.insert(a);
  ks.insert(b);
  ASSERT_TRUE(ks.beginTransaction({put("a", 10), del("b"), put("c", 3)}));
  // This displaces the pending frame with value 10, which the file does not hold; the first
  // batch's record of a must win over it.
  ASSERT_TRUE(ks.beginTransaction({put("a", 100)}));
  const auto view = ks.committedFrames();
  ASSERT_EQ(view.size(), 2u);
  EXPECT_EQ(view[0], a);
  EXPECT_EQ(view[1], b);
}

// The key stores hold their boxes weakly, so the fixture owns them; without that, box() would
// return null. kest is declared first and so outlives the boxes, which were given its address.
struct BoundObjects : ::testing::Test {
  KestImpl kest;
  std::shared_ptr<BoxBase> box = std::make_shared<Box<Station>>(&kest, "one", typeid(Station), "Station", nullptr);
  std::shared_ptr<BoxBase> other = std::make_shared<Box<Station>>(&kest, "two", typeid(Station), "Station", nullptr);
  Keystore ks{box};
  Keystore otherKs{other};
};

TEST_F(BoundObjects, StoringBindsAndReplacingDetaches) {
  auto s = station("s1");
  ks.insert(put("s1", Value::of(s)));
  EXPECT_EQ(s->box(), box);
  EXPECT_EQ(s->key(), Key("s1"));
  ks.insert(put("s1", Value::of(s)));  // the very same object again: stays bound
  EXPECT_EQ(s->box(), box);
  // A different object takes the key, so s loses box and key though the test still holds it.
  ks.insert(put("s1", Value::of(station("s1"))));
  EXPECT_EQ(s->box(), nullptr);
  EXPECT_FALSE(s->key());
}

TEST_F(BoundObjects, OneObjectUnderTwoKeysOrInTwoBoxesIsRefused) {
  auto s = station("s1");
  ks.insert(put("s1", Value::of(s)));
  try {
    ks.beginTransaction({put("s2", Value::of(s))});
    FAIL();
  } catch (const KestError& e) {
    EXPECT_EQ(e.message(), msg::twoKeys("s1", "s2"));
  }
  try {
    // The key is the same here; the box is checked before the key and is enough to refuse.
    otherKs.beginTransaction({put("s1", Value::of(s))});
    FAIL();
  } catch (const KestError& e) {
    EXPECT_EQ(e.message(), msg::kTwoBoxes);
  }
}

TEST_F(BoundObjects, AnInvalidBatchIsRefusedBeforeAnyFrameIsApplied) {
  auto s = station("s1");
  ks.insert(put("s1", Value::of(s)));
  // x comes before the bad frame and is valid by itself, so its absence shows that the batch was
  // checked before any insert.
  EXPECT_THROW(ks.beginTransaction({put("x", 1), put("s2", Value::of(s)), put("y", 2)}), KestError);
  EXPECT_FALSE(ks.containsKey("x"));
  EXPECT_EQ(ks.length(), 1u);
  EXPECT_EQ(ks.pendingTransactions(), 0u);
  // Moving an object within one batch is fine once its old key was removed first.
  auto t = station("t");
  // In the replay the deletion frees s from s1, so s3 is accepted; with the deletion after it the
  // batch would throw.
  EXPECT_NO_THROW(ks.beginTransaction({put("s2", Value::of(t)), del("s1"), put("s3", Value::of(s))}));
  EXPECT_EQ(s->key(), Key("s3"));
}

TEST_F(BoundObjects, RestoredEntriesKeepTheirBinding) {
  auto s = station("s1");
  ks.insert(put("s1", Value::of(s)));
  ASSERT_TRUE(ks.beginTransaction({put("s1", Value::of(station("s1")))}));
  // The displaced frame waits in the transaction; s is unbound, so cancelling may bind it again.
  EXPECT_EQ(s->box(), nullptr);
  ks.cancelTransaction();
  EXPECT_EQ(s->box(), box);
  EXPECT_EQ(s->key(), Key("s1"));
  ASSERT_TRUE(ks.beginTransaction({del("s1")}));
  ks.cancelTransaction();
  EXPECT_EQ(s->box(), box);
}

}  // namespace

TEST_F(BoundObjects, ACopyOfAStoredObjectIsInNoBox) {
  auto s = station("s1");
  EXPECT_FALSE(s->isInBox());
  EXPECT_FALSE(s->key());
  s->unlinkKestList(nullptr);  // harmless on an object that was never bound
  ks.insert(put("s1", Value::of(s)));
  EXPECT_TRUE(s->isInBox());
  Station copy(*s);
  EXPECT_FALSE(copy.isInBox());
  EXPECT_FALSE(copy.key());
  // Assignment leaves both bindings alone: copy stays in no box and s keeps its key.
  copy = *s;
  EXPECT_FALSE(copy.isInBox());
  EXPECT_EQ(s->key(), Key("s1"));
}
