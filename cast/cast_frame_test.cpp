/*
 * Checks framing in both directions: the bytes encodeFrame writes, and what FrameReader returns
 * when frames arrive joined, split, malformed or too long. frameOf wraps a given text in a frame,
 * and feedChunks passes chunks through one new reader and expects nothing to stay buffered.
 */
#include "cast/cast_frame.h"

#include <gtest/gtest.h>

namespace oskelu::cast {
namespace {

QByteArray frameOf(const std::string& ns, const std::string& payloadText) {
  CastMessage m = makeCastMessage(QString::fromStdString(ns), "sender-0", "receiver-0", Json::object());
  // Replaced as raw text, because makeCastMessage takes parsed JSON and could not carry a broken
  // payload.
  m.set_payload_utf8(payloadText);
  return encodeFrame(m);
}

std::vector<CastSocketMessage> feedChunks(const std::vector<QByteArray>& chunks) {
  FrameReader reader;
  std::vector<CastSocketMessage> out;
  for (const QByteArray& c : chunks) EXPECT_EQ(reader.feed(c, out), FrameReader::Status::ok);
  EXPECT_EQ(reader.buffered(), 0);
  return out;
}

TEST(CastFrame, EveryOutgoingFieldIsSetAndTheLengthIsBigEndian) {
  const Json payload{{"type", "PING"}, {"requestId", 3}};
  const QByteArray frame = encodeFrame(makeCastMessage("urn:x", "client-1", "receiver-0", payload));
  // The quint8 casts keep bytes above 0x7f from turning negative where char is signed.
  const quint32 n = (quint8(frame[0]) << 24) | (quint8(frame[1]) << 16) | (quint8(frame[2]) << 8) | quint8(frame[3]);
  ASSERT_EQ(n, static_cast<quint32>(frame.size() - 4));
  // Field 1 (version 0) and field 5 (STRING) are written although they hold defaults.
  EXPECT_EQ(frame[4], 0x08);
  // The tag byte is the field number times 8 plus the wire type: 5 * 8 + 0 = 0x28. The length 2 is
  // given because the second byte is zero.
  EXPECT_TRUE(frame.contains(QByteArray("\x28\x00", 2)));
  auto back = castMessageFromBuffer(frame.constData() + 4, n);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->source_id(), "client-1");
  EXPECT_EQ(back->destination_id(), "receiver-0");
  EXPECT_EQ(back->namespace_(), "urn:x");
  EXPECT_EQ(back->payload_utf8(), R"({"type":"PING","requestId":3})");
  EXPECT_FALSE(back->has_payload_binary());
}

TEST(CastFrame, MissingStringsReadAsEmptyText) {
  auto m = castMessageFromBuffer("", 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->source_id(), "");
  EXPECT_EQ(m->payload_utf8(), "");
}

TEST(CastFrame, TwoFramesInOneReadGiveTwoMessages) {
  const auto out = feedChunks({frameOf("a", R"({"n":1})") + frameOf("b", R"({"n":2})")});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].ns, "a");
  EXPECT_EQ(out[1].payload["n"], 2);
}

TEST(CastFrame, AFrameSplitOverReadsComesOutWhole) {
  const QByteArray f = frameOf("a", R"({"type":"PONG"})");
  FrameReader reader;
  std::vector<CastSocketMessage> out;
  // Three reads, the first inside the length.
  reader.feed(f.left(2), out);
  // Bytes 2 to 6: two finish the length and three begin the body.
  reader.feed(f.mid(2, 5), out);
  EXPECT_TRUE(out.empty());
  reader.feed(f.mid(7), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].payload["type"], "PONG");
  // And a byte at a time.
  out.clear();
  // The same reader is used again, so this also shows that the first frame left nothing behind.
  for (char c : f) reader.feed(QByteArray(1, c), out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(CastFrame, PayloadsThatAreNotObjectsAreDroppedAndTheNextFrameIsRead) {
  // The last text starts with a complete object, but anything after it makes the whole payload
  // invalid.
  for (const char* bad : {"", "[]", "[1,2]", "3", "\"text\"", "null", "{not json", "{\"a\":1} trailing"}) {
    const auto out = feedChunks({frameOf("bad", bad) + frameOf("good", R"({"ok":true})")});
    ASSERT_EQ(out.size(), 1u) << bad;
    EXPECT_EQ(out[0].ns, "good") << bad;
  }
}

TEST(CastFrame, AFrameThatDoesNotDecodeIsDropped) {
  // Announces three bytes, all 0xff: a field tag that never ends, so decoding fails.
  const QByteArray garbage("\x00\x00\x00\x03\xff\xff\xff", 7);
  const auto out = feedChunks({garbage + frameOf("good", R"({})")});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ns, "good");
}

TEST(CastFrame, DeeplyNestedPayloadsAreRefused) {
  // Well-formed JSON, so only the depth limit of 32 can refuse these 100 arrays.
  const std::string deep = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_TRUE(feedChunks({frameOf("deep", deep)}).empty());
}

TEST(CastFrame, ALengthBeyondTheLimitIsReportedAtOnce) {
  FrameReader reader;
  std::vector<CastSocketMessage> out;
  QByteArray limit("\x00\x01\x00\x00", 4);  // exactly 64 KiB: waits for the body
  EXPECT_EQ(reader.feed(limit, out), FrameReader::Status::ok);
  // A new reader, because the first still holds four bytes and waits for its body.
  FrameReader other;
  EXPECT_EQ(other.feed(QByteArray("\x00\x01\x00\x01", 4), out), FrameReader::Status::oversized);
  EXPECT_EQ(other.buffered(), 0);
}

}  // namespace
}  // namespace oskelu::cast
