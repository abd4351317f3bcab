// A host that answers with a small compressed body inflating to gigabytes: as a
// guide, a playlist and a server API reply, the request fails at its bound, the
// memory it takes stays near that bound, and the window's event loop keeps turning.
#include <gtest/gtest.h>

#include <QDir>

#include "core/services/epg_service.h"
#include "core/services/http_client.h"
#include "core/services/m3u_parser.h"
#include "testing/http_server.h"
#include "testing/patience.h"
#include "testing/peak_memory.h"
#include "testing/run_task.h"
#include "testing/stall_meter.h"
#include "testing/temp_dir.h"

using namespace std::chrono_literals;
using namespace oskelu::core;
using testing_support::HttpServer;
using testing_support::runTask;
using testing_support::ServerResponse;

namespace {

// 1.5 GiB of zeros in about 1.5 MB.
const QByteArray& bomb() {
  static const QByteArray bytes = testing_support::gzipOfZeros(1536);
  return bytes;
}

struct Outcome {
  qint64 peak = -1;     // growth of the resident set, -1 where it cannot be told
  qint64 stallMs = 0;
};

template <class F>
Outcome measure(F&& request) {
  Outcome out;
  testing_support::StallMeter meter;
  out.peak = testing_support::peakGrowth(request);
  out.stallMs = meter.longestMs();
  return out;
}

}  // namespace

TEST(InflationBomb, FailsAtItsBoundWithoutHoldingMoreOrStallingTheWindow) {
  ASSERT_LT(bomb().size(), 2'000'000);
  HttpServer server;
  ASSERT_TRUE(server.listen());
  server.route("/guide.xml", ServerResponse::text(bomb(), "text/xml").withHeader("Content-Encoding", "gzip"));
  server.route("/list.m3u", ServerResponse::text(bomb(), "audio/x-mpegurl").withHeader("Content-Encoding", "gzip"));
  server.route("/player_api.php", ServerResponse::json(bomb()).withHeader("Content-Encoding", "gzip"));
  testing_support::TempDir cache;

  // Bounds of a few megabytes keep the test quick; the program's own are measured by
  // bench/inflation_bench. The guide keeps its own 1 GiB body bound: the shared budget is
  // what must stop it, counted as the bytes inflate.
  constexpr qint64 kGuideBudget = qint64(64) << 20;
  constexpr qint64 kPlaylistBound = qint64(32) << 20;
  constexpr qint64 kApiBound = qint64(16) << 20;
  const struct {
    const char* as;
    // What the request may hold at most: its own bound, or the guides' shared one.
    qint64 bound;
    std::function<void()> request;
  } cases[] = {
      {"guide", kGuideBudget,
       [&] {
         EpgServiceOptions o;
         o.cacheFolder = cache.path();
         o.downloads = std::make_shared<ByteBudget>(kGuideBudget);
         EpgService epg(o);
         EXPECT_THROW(runTask(epg.loadEpg(server.baseUrl() + "/guide.xml"), 120s), BodyError);
         EXPECT_TRUE(QDir(cache.path()).isEmpty());
         EXPECT_EQ(o.downloads->left(), kGuideBudget);
       }},
      {"playlist", kPlaylistBound,
       [&] {
         HttpOptions o;
         o.maxBodyBytes = kPlaylistBound;
         EXPECT_THROW(runTask(M3uParser::parse(server.baseUrl() + "/list.m3u", "p", o), 120s), BodyError);
       }},
      {"server API reply", kApiBound,
       [&] {
         HttpOptions o;
         o.maxBodyBytes = kApiBound;
         HttpClient client(o);
         EXPECT_THROW(runTask(client.get(server.url("/player_api.php?username=u&password=p")), 120s), BodyError);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.as);
    const Outcome o = measure(c.request);
    // The body stops near its bound, counted as it inflates (a body read whole before
    // the count would take the 1 GiB guide bound); the block's growth, the queue of
    // compressed bytes and the rest of the process add a little.
    if (o.peak >= 0) {
      EXPECT_LT(o.peak, 2 * c.bound + (64 << 20)) << o.peak;
    }
    // Inflating runs on a worker: the window never waits for it.
    EXPECT_LT(o.stallMs, testing_support::patient(750)) << o.stallMs;
  }
}

// Once a compressed body is over the shared bound, the bytes it took come back at
// once, and a body within the bound still arrives whole beside it.
TEST(InflationBomb, TheSharedBoundIsCountedAsBytesInflate) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  server.route("/bomb", ServerResponse::text(testing_support::gzipOfZeros(64), "text/xml")
                            .withHeader("Content-Encoding", "gzip"));
  const QByteArray plain = QByteArray(3 << 20, 'x');
  server.route("/fine", ServerResponse::gzipEncoded(plain, "text/xml"));
  auto budget = std::make_shared<ByteBudget>(qint64(16) << 20);
  HttpClient client;
  HttpRequest request;
  request.budget = budget;
  request.maxBodyBytes = qint64(1) << 30;

  request.url = server.url("/bomb");
  EXPECT_THROW(runTask(client.send(request), 60s), BodyError);
  EXPECT_EQ(budget->left(), qint64(16) << 20);

  request.url = server.url("/fine");
  HttpResponse fine = runTask(client.send(request), 60s);
  EXPECT_EQ(fine.body, plain);
  EXPECT_EQ(budget->left(), (qint64(16) << 20) - plain.size());
  fine = HttpResponse();
  EXPECT_EQ(budget->left(), qint64(16) << 20);
}
