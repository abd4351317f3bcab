// Runs the real program, as a user would start it, and reads the report its
// test hook prints after the first frame.
#include "host/linux/desktop_color_scheme.h"
#include "host/linux/first_frame_report.h"
#include "host/linux/native_plugins.h"
#include "testing/case_names.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace oskelu::host {
namespace {

using testing_support::PrintTo;

// The build passes the path in as a string literal. realAppLibrary() also looks beside it for
// data/app.so, so the program has to be tested from a complete build folder.
const QString kProgram = QStringLiteral(OSKELU_PROGRAM);
const char kFailure[] = "Failed to create view controller.";

// The defaults stand for a run that never started: an exit code of -1 matches neither the 0 of a
// good run nor the 1 that expectFailedStart() wants, and the empty report fails the tests that
// read one.
struct ProgramRun {
  int exitCode = -1;
  bool crashed = false;
  QByteArray out, err;
  QJsonObject report;  // empty when none was printed
};

// Starts from the tester's own environment and overrides what would change a result. Tests insert
// their own values afterwards, so a later insert wins over the ones made here.
QProcessEnvironment baseEnv(const QString& platform) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", platform);
  env.insert(kFirstFrameReportVariable, "1");
  // Left in place, a scale or TV setting from the tester's shell would change the window's
  // measures or add a tenth plug-in.
  env.remove("QT_SCALE_FACTOR");
  env.remove("OSKELU_TV_DEVICE");
  // No desktop portal unless a test brings one.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/oskelu-test-bus");
  // The program opens its preferences and boxes at start: keep them out of the
  // real home folder.
  static testing_support::TempDir home;
  // The folder is static: it is made at the first call and shared by the later runs of this
  // process, so a run can find what an earlier one stored.
  env.insert("HOME", home.path());
  // These variables outrank HOME; without them the usual folders are derived from it.
  for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"}) env.remove(v);
  return env;
}

// Keeps the event loop turning while it waits, so a fake portal in this
// process can answer the program.
ProgramRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               const QString& cwd = {}) {
  QProcess p;
  p.setProcessEnvironment(env);
  if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
  // Made before the start, so the end of even a very short run is recorded.
  QSignalSpy finished(&p, &QProcess::finished);
  p.start(program, args);
  ProgramRun r;
  // A program that can't be started within ten seconds gives the untouched defaults.
  if (!p.waitForStarted(10000)) return r;
  // A program still running after 60 seconds is killed. Its exit status is then a crash, so
  // `crashed` becomes true, and whatever it printed before is still collected below.
  if (!finished.wait(60000)) {
    p.kill();
    p.waitForFinished();
  }
  r.exitCode = p.exitCode();
  r.crashed = p.exitStatus() != QProcess::NormalExit;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  // The report is found by trying each line of the output as JSON. Log lines don't parse and are
  // passed over; if several lines hold objects, the last one counts.
  for (const QByteArray& line : r.out.split('\n')) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (doc.isObject()) r.report = doc.object();
  }
  return r;
}

// A key the report lacks gives an empty list, so a comparison with four numbers fails instead of
// matching zeros.
QList<int> rect(const QJsonValue& v) {
  QList<int> out;
  for (const QJsonValue& x : v.toArray()) out << x.toInt();
  return out;
}

// The arguments cover what quoting or re-encoding would damage: a space, literal quotes, an empty
// string, characters outside ASCII and something that looks like a switch. The program's own path
// must not be among those handed on.
TEST(Program, HandsItsArgumentsOnIntactAndInOrder) {
  const QStringList args{"plain", "with space", "\"quoted\"", "", "Zürich 東京 €", "--flag=1"};
  ProgramRun r = runProgram(kProgram, args, baseEnv("offscreen"));
  ASSERT_FALSE(r.report.isEmpty()) << r.err.toStdString();
  QStringList got;
  for (const QJsonValue& v : r.report["arguments"].toArray()) got << v.toString();
  EXPECT_EQ(got, args);
  EXPECT_FALSE(got.contains(kProgram));
  EXPECT_EQ(r.exitCode, 0);  // the hook closes the window as a user would
}

TEST(Program, RegistersTheNinePluginsInOrderBeforeTheApplicationStarts) {
  ProgramRun r = runProgram(kProgram, {}, baseEnv("offscreen"));
  ASSERT_FALSE(r.report.isEmpty()) << r.err.toStdString();
  QStringList expected;
  for (const NativePlugin& p : kNativePlugins) expected << p.name;
  QStringList got;
  for (const QJsonValue& v : r.report["plugins"].toArray()) got << v.toString();
  // Compared with the names written out as well as with kNativePlugins, so that reordering the
  // table alone can't pass unnoticed.
  EXPECT_EQ(got, (QStringList{"DnssdPlugin", "CloudFirestorePlugin", "CloudAuthPlugin", "CloudCorePlugin",
                              "SecureStoragePlugin", "MediaEnginePlugin", "VideoOutputPlugin",
                              "ScreenBrightnessPlugin", "UrlLauncherPlugin"}));
  EXPECT_EQ(got, expected);
  // The report is printed after the first frame, so its list alone can't show a late registration.
  // This separate count has to be 9 already.
  EXPECT_EQ(r.report["pluginsAtEntry"].toInt(), 9);
}

TEST(Program, InTvDeviceModeAddsTheStandInAfterTheNine) {
  QProcessEnvironment env = baseEnv("offscreen");
  env.insert("OSKELU_TV_DEVICE", "1");
  ProgramRun r = runProgram(kProgram, {}, env);
  ASSERT_FALSE(r.report.isEmpty()) << r.err.toStdString();
  QStringList got;
  for (const QJsonValue& v : r.report["plugins"].toArray()) got << v.toString();
  // Stops the test on a wrong count, since last() needs a list that isn't empty.
  ASSERT_EQ(got.size(), 10);
  EXPECT_EQ(got.last(), QStringLiteral("TvDeviceStandInPlugin"));
  EXPECT_EQ(r.exitCode, 0);
}

struct ScaleCase {
  const char* factor;
  double dpr;
  QList<int> native;  // x, y, width, height in physical pixels
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << "scale " << c.factor; }

class ProgramWindow : public ::testing::TestWithParam<ScaleCase> {};

// Only the physical rectangle and the ratio differ between the cases; the logical rectangle must
// stay 10, 10, 1280, 720 at every scale.
TEST_P(ProgramWindow, IsPlacedAndSizedForTheScreensScale) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server (scripts/test.sh runs one)";
  const ScaleCase& c = GetParam();
  QProcessEnvironment env = baseEnv("xcb");
  env.insert("QT_SCALE_FACTOR", c.factor);
  ProgramRun r = runProgram(kProgram, {}, env);
  ASSERT_FALSE(r.report.isEmpty()) << r.err.toStdString();
  EXPECT_EQ(r.report["title"].toString(), "Oskelu");
  EXPECT_DOUBLE_EQ(r.report["dpr"].toDouble(), c.dpr);
  EXPECT_EQ(rect(r.report["nativeGeometry"]), c.native);
  EXPECT_EQ(rect(r.report["logicalGeometry"]), (QList<int>{10, 10, 1280, 720}));
  EXPECT_TRUE(r.report["visible"].toBool());
  EXPECT_EQ(r.report["color"].toString(), "#ff141824");
  EXPECT_EQ(r.report["decoration"].toString(), "");  // no portal: the decoration is left alone
  EXPECT_EQ(r.exitCode, 0);
}

// The physical values are the logical ones times the factor, with fractions cut off: at 1.25 the
// position 12.5 becomes 12 and the width 1280 becomes 1600; at 1.75 the position 17.5 becomes 17
// and the height 720 becomes 1260.
INSTANTIATE_TEST_SUITE_P(Scales, ProgramWindow,
                         ::testing::Values(ScaleCase{"1", 1.0, {10, 10, 1280, 720}},
                                           ScaleCase{"1.25", 1.25, {12, 12, 1600, 900}},
                                           ScaleCase{"1.5", 1.5, {15, 15, 1920, 1080}},
                                           ScaleCase{"1.75", 1.75, {17, 17, 2240, 1260}}),
                         [](const auto& info) {
                           // Test names may not contain a dot, so the factor 1.25 gives
                           // "scale1_25".
                           std::string name = std::string("scale") + info.param.factor;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

struct LanguageCase {
  const char* name;
  const char* language;  // LANGUAGE, the preferred list
  const char* expected;
};

class ProgramLanguage : public ::testing::TestWithParam<LanguageCase> {};

// A regional locale followed by another language keeps the region's language.
TEST_P(ProgramLanguage, FollowsTheSystemsPreferredLanguages) {
  QProcessEnvironment env = baseEnv("offscreen");
  // LC_ALL and LC_MESSAGES outrank LANG, so they are removed to give each case the same base
  // locale; only LANGUAGE varies.
  env.insert("LANG", "en_US.UTF-8");
  env.remove("LC_ALL");
  env.remove("LC_MESSAGES");
  env.insert("LANGUAGE", GetParam().language);
  ProgramRun r = runProgram(kProgram, {}, env);
  ASSERT_FALSE(r.report.isEmpty()) << r.err.toStdString();
  EXPECT_EQ(r.report["uiLanguage"].toString(), GetParam().expected);
}

// A region falls back to its language, so pt_BR gives pt. The entry sv is passed over: sv:de goes
// on to de, and sv alone ends at en.
INSTANTIATE_TEST_SUITE_P(Lists, ProgramLanguage,
                         ::testing::Values(LanguageCase{"esMX_en", "es_MX:en", "es"},
                                           LanguageCase{"frCA_de", "fr_CA:de", "fr"},
                                           LanguageCase{"deAT_en", "de_AT:en", "de"},
                                           LanguageCase{"ptBR", "pt_BR", "pt"},
                                           LanguageCase{"sv_de", "sv:de", "de"},
                                           LanguageCase{"svOnly", "sv", "en"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of the program in a folder of its own, with or without an
// application library beside it.
struct Installed {
  testing_support::TempDir dir;
  QString program;
  // A null pointer leaves out the data folder altogether, while a pointer to any bytes, even
  // broken ones, writes them as data/app.so. The checks are EXPECT because a fatal ASSERT can't be
  // used in a constructor.
  explicit Installed(const QByteArray* appLibrary) {
    program = dir.file("oskelu");
    EXPECT_TRUE(QFile::copy(kProgram, program));
    if (appLibrary) {
      EXPECT_TRUE(QDir(dir.path()).mkpath("data"));
      QFile f(dir.file("data/app.so"));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      // The file is closed at the end of this block, so the bytes are on disk before a test starts
      // the copy.
      f.write(*appLibrary);
    }
  }
};

// Gives an empty array when the library can't be read.
QByteArray realAppLibrary() {
  QFile f(QFileInfo(kProgram).absolutePath() + "/data/app.so");
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed start is an orderly one: a normal exit with code 1, the message as the end of a line on
// standard error, and no report, which would mean a frame had been drawn.
void expectFailedStart(const ProgramRun& r) {
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QByteArray(kFailure) + "\n")) << r.err.toStdString();
  EXPECT_TRUE(r.report.isEmpty()) << "a window was drawn";
}

TEST(ProgramFailure, WithoutItsApplicationLibraryEndsWithCode1AndNeverUsesTheCurrentFolder) {
  const QByteArray app = realAppLibrary();
  // Without real bytes the stray library would be unusable, and the test would pass even if the
  // program did look in the current folder.
  ASSERT_FALSE(app.isEmpty());
  Installed installed(nullptr);
  // A working library in the current folder must not be picked up.
  testing_support::TempDir cwd;
  ASSERT_TRUE(QDir(cwd.path()).mkpath("data"));
  QFile stray(cwd.file("data/app.so"));
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.write(app);
  // Closed before the run so that the stray library is complete.
  stray.close();
  expectFailedStart(runProgram(installed.program, {}, baseEnv("offscreen"), cwd.path()));
}

TEST(ProgramFailure, WithABrokenApplicationLibraryEndsWithCode1) {
  // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
  // and the E of ELF is one.
  const QByteArray garbage("\x7f" "ELF\x02\x01\x01 this is not a library");
  Installed installed(&garbage);
  expectFailedStart(runProgram(installed.program, {}, baseEnv("offscreen")));
}

TEST(ProgramFailure, InstalledCopyWithItsLibraryStarts) {  // the copies above are sound
  const QByteArray app = realAppLibrary();
  Installed installed(&app);
  ProgramRun r = runProgram(installed.program, {}, baseEnv("offscreen"));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(r.report.isEmpty());
}

// A private D-Bus session with a stand-in desktop portal.

class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  QVariant scheme;  // what Read answers; invalid: answer with an error
  // Set by servePortal(). Read() sends its error replies over it, so it must be the connection the
  // call came in on.
  QDBusConnection bus{QString()};

 public slots:
  // Qt fills in the trailing message parameter itself; callers on the bus see a method with two
  // strings.
  QDBusVariant Read(const QString& ns, const QString& key, const QDBusMessage& message) {
    if (!scheme.isValid() || ns != "org.freedesktop.appearance" || key != "color-scheme") {
      bus.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
      return {};
    }
    // The value is wrapped twice because the portal's Read answers with a variant inside a
    // variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
  }
};

// Runs a dbus-daemon for as long as the object lives. If the daemon doesn't start or print its
// address in time, the address stays empty and ok() is false, so tests check ok() before anything
// else.
class PrivateBus {
 public:
  PrivateBus() {
    // Without forking, the daemon remains the child that the destructor kills; its address arrives
    // on standard output, where readLine() picks it up.
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1", "--nopidfile"});
    if (!daemon_.waitForStarted(5000)) return;
    if (!daemon_.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
  }
  ~PrivateBus() {
    // The connection goes before the daemon does, so that it isn't left on a dead bus.
    QDBusConnection::disconnectFromBus(name_);
    daemon_.kill();
    daemon_.waitForFinished();
  }
  bool ok() const { return !address_.isEmpty(); }
  const QString& address() const { return address_; }
  // Qt returns the existing connection when the name is already in use, so servePortal() and
  // sendChange() share one, and change signals come from the owner of the portal's name.
  QDBusConnection connect() { return QDBusConnection::connectToBus(address_, name_); }
  bool servePortal(FakePortal* portal) {
    QDBusConnection c = connect();
    portal->bus = c;
    // The object is registered before the service name, so a client that sees the name also finds
    // the object.
    return c.registerObject("/org/freedesktop/portal/desktop", portal, QDBusConnection::ExportAllSlots) &&
           c.registerService("org.freedesktop.portal.Desktop");
  }
  // The portal's change signal, as a desktop sends it.
  void sendChange(const QString& ns, const QString& key, const QVariant& value) {
    QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                "org.freedesktop.portal.Settings", "SettingChanged");
    // Here the value is wrapped once, unlike the double wrapping of Read()'s answer.
    m << ns << key << QVariant::fromValue(QDBusVariant(value));
    connect().send(m);
  }

 private:
  QProcess daemon_;
  QString address_;
  // The object's address keeps the connection names of two buses alive at once apart.
  QString name_ = QStringLiteral("oskelu-test-bus-%1").arg(quintptr(this));
};

struct DecorationCase {
  const char* name;
  QVariant scheme;  // invalid: the portal does not know the setting
  const char* decoration;
};

class ProgramDecoration : public ::testing::TestWithParam<DecorationCase> {};

TEST_P(ProgramDecoration, FollowsTheDesktopsColourPreference) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server (scripts/test.sh runs one)";
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  FakePortal portal;
  portal.scheme = GetParam().scheme;
  ASSERT_TRUE(bus.servePortal(&portal));
  QProcessEnvironment env = baseEnv("xcb");
  // Replaces the unreachable address from baseEnv(), so the program finds the fake portal.
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  ProgramRun r = runProgram(kProgram, {}, env);
  ASSERT_FALSE(r.report.isEmpty()) << r.err.toStdString();
  EXPECT_EQ(r.report["decoration"].toString(), GetParam().decoration);
}

// The numbers are unsigned, as the portal sends them: 1 gives dark, 2 and 0 give light. The
// invalid value makes Read() answer with an error, and the decoration is then left unset.
INSTANTIATE_TEST_SUITE_P(Schemes, ProgramDecoration,
                         ::testing::Values(DecorationCase{"preferDark", 1u, "dark"},
                                           DecorationCase{"preferLight", 2u, "light"},
                                           DecorationCase{"noPreference", 0u, "light"},
                                           DecorationCase{"settingUnknown", QVariant(), ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopColorScheme, ReportsTheCurrentValueThenEveryChange) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  FakePortal portal;
  portal.scheme = 2u;
  ASSERT_TRUE(bus.servePortal(&portal));
  // A connection name of its own makes this a separate client, so calls and signals really cross
  // the bus.
  DesktopColorScheme scheme(QDBusConnection::connectToBus(bus.address(), "oskelu-test-client"));
  QSignalSpy changed(&scheme, &DesktopColorScheme::schemeChanged);
  QSignalSpy read(&scheme, &DesktopColorScheme::firstReadDone);
  scheme.start();
  ASSERT_TRUE(read.wait(5000));
  EXPECT_TRUE(scheme.settled());
  ASSERT_EQ(changed.count(), 1);
  // takeFirst() also empties the spy, so the count below starts again from zero.
  EXPECT_EQ(changed.takeFirst().at(0).toInt(), DesktopColorScheme::PreferLight);

  bus.sendChange("org.freedesktop.appearance", "color-scheme", 1u);
  bus.sendChange("org.other", "color-scheme", 2u);                      // other namespace: ignored
  bus.sendChange("org.freedesktop.appearance", "color-scheme", "dark");  // not a number: ignored
  // A valid change is sent last: once it has arrived, the two to be ignored, sent earlier over the
  // same connection, have been delivered too.
  bus.sendChange("org.freedesktop.appearance", "color-scheme", 0u);
  ASSERT_TRUE(testing_support::waitFor([&] { return changed.count() >= 2; }, 5000));
  QTest::qWait(100);  // nothing more may follow
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(0).at(0).toInt(), DesktopColorScheme::PreferDark);
  EXPECT_EQ(changed.at(1).at(0).toInt(), DesktopColorScheme::NoPreference);
  QDBusConnection::disconnectFromBus("oskelu-test-client");
}

TEST(DesktopColorScheme, WithoutABusSettlesAtOnceAndReportsNothing) {
  DesktopColorScheme scheme(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "oskelu-no-bus"));
  QSignalSpy changed(&scheme, &DesktopColorScheme::schemeChanged);
  scheme.start();
  // Checked without turning the event loop, since start() has to settle by itself when there is no
  // bus.
  EXPECT_TRUE(scheme.settled());
  EXPECT_EQ(changed.count(), 0);
  QDBusConnection::disconnectFromBus("oskelu-no-bus");
}

}  // namespace
}  // namespace oskelu::host

#include "program_test.moc"
