/*
 * Exercises the messenger through its public calls, with the test playing both plug-in and
 * application. Call tests mostly use QCoro::waitFor, which runs the event loop until the answer is
 * in; stream tests capture the sink inside onListen, push events through it and then spin the loop
 * before checking. A QCoreApplication must exist, because queued work is dropped without one. Much
 * of what is checked is order: what has run before the loop turns, and what arrives after.
 */
#include "engine/messenger.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <stdexcept>

#include "testing/case_names.h"

namespace oskelu::engine {
namespace {

using testing_support::PrintTo;

using Kind = MethodResult::Kind;

// One handler and the result its caller must see. The unused fields stay empty and are compared
// too, so a success that carried an error code would fail.
struct CallCase {
  const char* name;
  MethodHandler handler;  // empty: nothing answers the channel
  Kind kind;
  // For an error this holds the details: "failedWithCode" passes 7 as details and expects it here.
  QVariant value;
  QString code;
  QString message;
};

class MessengerCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(MessengerCallTest, CallEndsWithTheHandlersAnswer) {
  const CallCase& c = GetParam();
  Messenger messenger;
  if (c.handler) messenger.setMethodHandler("t/channel", c.handler);
  // The arguments mix an int and a string, which the "answered" case sends back to show that both
  // arrive unchanged.
  MethodResult r = QCoro::waitFor(messenger.invokeMethod("t/channel", "m", QVariantList{1, "two"}));
  EXPECT_EQ(r.kind(), c.kind);
  EXPECT_EQ(r.value(), c.value);
  EXPECT_EQ(r.errorCode(), c.code);
  EXPECT_EQ(r.errorMessage(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MessengerCallTest,
    ::testing::Values(
        CallCase{"answered", [](const MethodCall& call, MethodReply reply) {
                   reply.success(QVariantMap{{"method", call.method}, {"args", call.arguments}});
                 },
                 Kind::Success,
                 QVariantMap{{"method", "m"}, {"args", QVariantList{1, "two"}}}, {}, {}},
        CallCase{"answeredLater", [](const MethodCall&, MethodReply reply) {
                   // The lambda's copy of the reply keeps the call open after the handler returns;
                   // without it the call would end as dropped.
                   QTimer::singleShot(5, [reply] { reply.success(true); });
                 },
                 Kind::Success, true, {}, {}},
        CallCase{"failedWithCode", [](const MethodCall&, MethodReply reply) {
                   reply.error("E42", "went wrong", 7);
                 },
                 Kind::Error, 7, "E42", "went wrong"},
        CallCase{"nothingAnswers", {}, Kind::NotImplemented, {}, {}, {}},
        CallCase{"handlerSaysNotImplemented", [](const MethodCall&, MethodReply reply) {
                   reply.notImplemented();
                 },
                 Kind::NotImplemented, {}, {}, {}},
        CallCase{"replyDropped", [](const MethodCall&, MethodReply) {}, Kind::Error, {},
                 kNoReplyError, "The handler dropped the call without answering."},
        CallCase{"handlerThrows", [](const MethodCall&, MethodReply) -> void {
                   // Thrown before any answer, so the exception's text becomes the message, under
                   // the code "error".
                   throw std::runtime_error("boom");
                 },
                 Kind::Error, {}, "error", "boom"},
        CallCase{"onlyFirstAnswerCounts", [](const MethodCall&, MethodReply reply) {
                   reply.success(1);
                   // Ignored, as the call was already answered with 1.
                   reply.error("late");
                 },
                 Kind::Success, 1, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Messenger, HandlerRunsOnALaterTurnNotInsideTheCall) {
  Messenger messenger;
  bool called = false;
  messenger.setMethodHandler("c", [&](const MethodCall&, MethodReply reply) {
    called = true;
    reply.success();
  });
  auto task = messenger.invokeMethod("c", "m");
  // The task has started and queued the call, but no loop turn has passed, so the handler cannot
  // have run.
  EXPECT_FALSE(called);
  EXPECT_TRUE(QCoro::waitFor(task).isSuccess());
  EXPECT_TRUE(called);
}

TEST(Messenger, ChannelsAreSeparateAndHandlersCanBeRemoved) {
  Messenger messenger;
  messenger.setMethodHandler("a", [](const MethodCall&, MethodReply r) { r.success("a"); });
  messenger.setMethodHandler("b", [](const MethodCall&, MethodReply r) { r.success("b"); });
  EXPECT_EQ(QCoro::waitFor(messenger.invokeMethod("a", "x")).value(), "a");
  EXPECT_EQ(QCoro::waitFor(messenger.invokeMethod("b", "x")).value(), "b");
  messenger.setMethodHandler("a", {});
  // Removing the handler of "a" makes the channel answer as if it had never had one.
  EXPECT_TRUE(QCoro::waitFor(messenger.invokeMethod("a", "x")).isNotImplemented());
  // Calls towards the application use their own handlers.
  EXPECT_TRUE(QCoro::waitFor(messenger.invokeAppMethod("b", "x")).isNotImplemented());
}

TEST(Messenger, PluginsCanCallTheApplication) {
  Messenger messenger;
  messenger.setAppMethodHandler("oskelu/pip", [](const MethodCall& call, MethodReply r) {
    r.success(call.method == "onPipEntered");
  });
  EXPECT_EQ(QCoro::waitFor(messenger.invokeAppMethod("oskelu/pip", "onPipEntered")).value(), true);
  // The application's handler is on the same channel name, yet a call towards the plug-ins does
  // not find it.
  EXPECT_TRUE(QCoro::waitFor(messenger.invokeMethod("oskelu/pip", "isTV")).isNotImplemented());
}

// Mixes both ways of calling on one channel to show that they share a queue, and that dropping a
// task does not withdraw its call.
TEST(Messenger, FireAndForgetCallsStillReachTheHandlerInOrder) {
  Messenger messenger;
  QStringList seen;
  messenger.setMethodHandler("c", [&](const MethodCall& call, MethodReply r) {
    seen << call.method;
    r.success();
  });
  messenger.sendMethod("c", "first", {}, {});
  { auto dropped = messenger.invokeMethod("c", "second"); }  // result never awaited
  messenger.sendMethod("c", "third", {}, {});
  // Waiting for the last call is enough: the queue is delivered oldest first, so the three before
  // it have run by then.
  QCoro::waitFor(messenger.invokeMethod("c", "fourth"));
  EXPECT_EQ(seen, (QStringList{"first", "second", "third", "fourth"}));
}

TEST(Messenger, CallSentNowRunsInsideTheCallAfterTheCallsStillWaiting) {
  Messenger messenger;
  QStringList seen;
  messenger.setMethodHandler("c", [&](const MethodCall& call, MethodReply r) {
    seen << call.method;
    // A call made by a handler on the way keeps its later turn.
    if (call.method == "now") messenger.sendMethod("c", "fromTheHandler", {}, {});
    r.success();
  });
  messenger.sendMethod("c", "first", {}, {});
  auto second = messenger.invokeMethod("c", "second");
  auto now = messenger.invokeMethodNow("c", "now");
  // No loop turn has passed yet. Three calls were waiting, counting "now" itself, and all three
  // ran inside invokeMethodNow; the call made by the handler came after the count and is still
  // queued.
  EXPECT_EQ(seen, (QStringList{"first", "second", "now"}));
  EXPECT_FALSE(now.isReady()) << "the answer comes on a later turn";
  // Queued behind "fromTheHandler", which was posted while "now" was being handled.
  messenger.sendMethod("c", "after", {}, {});
  EXPECT_TRUE(QCoro::waitFor(second).isSuccess());
  EXPECT_TRUE(QCoro::waitFor(now).isSuccess());
  QCoro::waitFor(messenger.invokeMethod("c", "last"));
  // Each method appears once, so the turns left over from the calls delivered early repeat nothing
  // and only take the newer calls in order.
  EXPECT_EQ(seen, (QStringList{"first", "second", "now", "fromTheHandler", "after", "last"}));
}

TEST(Messenger, CallOnAMessengerDestroyedBeforeDeliveryIsNotImplemented) {
  auto messenger = std::make_unique<Messenger>();
  messenger->setMethodHandler("c", [](const MethodCall&, MethodReply r) { r.success(); });
  // Starts as a success, so the final check fails if no answer arrives at all.
  MethodResult result = MethodResult::success("unset");
  messenger->sendMethod("c", "m", {}, [&](MethodResult r) { result = r; });
  // The destructor answers the waiting call in place of the handler, which would have reported
  // success. That answer is itself queued, so the loop must turn before `result` changes.
  messenger.reset();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(result.isNotImplemented());
}

// Event streams.

struct Recorder {
  // What a listener received, kept by kind. Order is therefore checked among events, not between
  // an event and an error.
  QVariantList events;
  QList<MethodResult> errors;
  int done = 0;
};

// A stream needs one step for onListen and a further one for each delivery queued after it;
// several passes leave room for such chains.
void spin(int turns = 5) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

TEST(MessengerStream, EventsErrorsAndEndArriveInOrder) {
  Messenger messenger;
  EventSink captured;
  QVariant listenArgs;
  messenger.setStreamHandler("ev", {[&](const QVariant& args, EventSink sink) {
                                      listenArgs = args;
                                      captured = sink;
                                      return MethodResult::success();
                                    },
                                    {}});
  Recorder rec;
  auto sub = messenger.listen(
      "ev", 5, nullptr, [&](const QVariant& v) { rec.events << v; },
      [&](const MethodResult& e) { rec.errors << e; }, [&] { ++rec.done; });
  spin();
  // Stops here if onListen never ran, since the default sink is inactive and would silently drop
  // everything below.
  ASSERT_TRUE(captured.active());
  EXPECT_EQ(listenArgs, 5);
  captured.success(QVariantMap{{"event", "state"}, {"value", 3}});
  // The stream was accepted, so this error does not end it, and the event 2 that follows must
  // still arrive.
  captured.error("E", "soft");
  captured.success(2);
  captured.endOfStream();
  // Inactive straight after endOfStream, although nothing queued has been delivered yet. The two
  // events, the error and the end still arrive after the spin.
  EXPECT_FALSE(captured.active());
  captured.success(99);  // after the end: dropped
  spin();
  EXPECT_EQ(rec.events, (QVariantList{QVariantMap{{"event", "state"}, {"value", 3}}, 2}));
  ASSERT_EQ(rec.errors.size(), 1);
  EXPECT_EQ(rec.errors[0].errorCode(), "E");
  EXPECT_EQ(rec.done, 1);
}

TEST(MessengerStream, CancellingStopsEventsAndTellsThePlugin) {
  Messenger messenger;
  EventSink captured;
  int cancelled = 0;
  messenger.setStreamHandler("ev", {[&](const QVariant&, EventSink sink) {
                                      captured = sink;
                                      return MethodResult::success();
                                    },
                                    [&](const QVariant&) { ++cancelled; }});
  Recorder rec;
  auto sub = messenger.listen("ev", {}, nullptr, [&](const QVariant& v) { rec.events << v; });
  spin();
  // Pushed while the listener is active, so it is queued; delivery then looks up the id, which the
  // next line has removed.
  captured.success(1);
  sub.reset();  // the queued event must not arrive after this
  spin();
  EXPECT_TRUE(rec.events.isEmpty());
  // The handler is told once, from the subscription's destructor and without waiting for a loop
  // turn.
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(captured.active());
}

TEST(MessengerStream, GoneContextStopsDelivery) {
  Messenger messenger;
  EventSink captured;
  messenger.setStreamHandler("ev", {[&](const QVariant&, EventSink sink) {
                                      captured = sink;
                                      return MethodResult::success();
                                    },
                                    {}});
  int events = 0;
  auto context = std::make_unique<QObject>();
  auto sub = messenger.listen("ev", {}, context.get(), [&](const QVariant&) { ++events; });
  spin();
  // Only the context goes; the subscription is still held. The sink accepts the next event, and
  // delivery drops it on finding the context gone.
  context.reset();
  captured.success(1);
  spin();
  EXPECT_EQ(events, 0);
}

TEST(MessengerStream, ListeningWithoutOrAgainstARefusingHandlerReportsAnError) {
  Messenger messenger;
  messenger.setStreamHandler("refuses", {[](const QVariant&, EventSink) {
                                           return MethodResult::error("denied", "no");
                                         },
                                         {}});
  QList<MethodResult> errors;
  // Both subscriptions are held in variables, because a discarded one would cancel itself before
  // its error could be delivered.
  auto a = messenger.listen("nothing", {}, nullptr, {}, [&](const MethodResult& e) { errors << e; });
  auto b = messenger.listen("refuses", {}, nullptr, {}, [&](const MethodResult& e) { errors << e; });
  spin();
  // Each listener gets exactly one error, in the order they were made: first the channel without a
  // handler, then the refusal with the plug-in's own code.
  ASSERT_EQ(errors.size(), 2);
  EXPECT_TRUE(errors[0].isNotImplemented());
  EXPECT_EQ(errors[1].errorCode(), "denied");
}

}  // namespace
}  // namespace oskelu::engine
