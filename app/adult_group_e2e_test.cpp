// An adult group on the desktop home, in the real program: it opens only once the PIN is
// given, and then stays open to every later click while adult content is unlocked.
#include "app/app_harness.h"
#include "core/services/secure_store.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

class AdultGroupE2e : public test::AppHarness {};

TEST_F(AdultGroupE2e, AnAdultGroupOpensOnlyOnceThePinIsGiven) {
  RUN_ISOLATED();
  server.route("/adult.m3u", ServerResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha News\n"
                                                  "http://127.0.0.1:9/a\n#EXTINF:-1 group-title=\"XXX Night\","
                                                  "Late Show\nhttp://127.0.0.1:9/x\n",
                                                  "audio/x-mpegurl"));
  prepareLibrary(server.url("/adult.m3u").toString());
  runTask(core::SecureStore::writePin(std::make_shared<core::KeychainSecretStore>(), "1234"));
  runTask(state::Preferences::openIn(support())->setBool("parental_setup_done", true));
  startApp();
  ASSERT_TRUE(waitFor([&] { return titles() == QStringList({"News", "XXX Night"}); }, 20000))
      << titles().join(",").toStdString();

  // Cancelled: the group stays shut.
  ASSERT_TRUE(click("group_XXX Night"));
  ASSERT_TRUE(waitVisible("pinDialog", 5000));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !visible("pinDialog"); }, 5000));
  EXPECT_FALSE(titles().contains("Late Show"));

  // A wrong PIN is refused; the right one opens the group and unlocks adult content.
  ASSERT_TRUE(click("group_XXX Night"));
  ASSERT_TRUE(waitVisible("pinDialog", 5000));
  QTest::qWait(100);  // the field takes the focus as the dialog opens
  type("9999", Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return item("pinField") && item("pinField")->property("errorText") == "Wrong password"; },
                      5000));
  EXPECT_FALSE(titles().contains("Late Show"));
  type("1234", Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return titles().contains("Late Show"); }, 5000)) << titles().join(",").toStdString();
  EXPECT_TRUE(waitFor([&] { return snackText().startsWith("Parental control disabled for up to 15 minutes"); }, 5000))
      << snackText().toStdString();

  // Shut and opened again: no question while unlocked.
  ASSERT_TRUE(click("group_XXX Night"));
  ASSERT_TRUE(waitFor([&] { return !titles().contains("Late Show"); }, 5000));
  ASSERT_TRUE(click("group_XXX Night"));
  ASSERT_TRUE(waitFor([&] { return titles().contains("Late Show"); }, 5000));
  EXPECT_FALSE(visible("pinDialog"));
}

}  // namespace
}  // namespace oskelu::app
