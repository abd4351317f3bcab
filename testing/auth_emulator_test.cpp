#include "testing/auth_emulator.h"

#include <QFile>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

#include "testing/http_server.h"
#include "testing/temp_dir.h"

using testing_support::AuthEmulator;

// Parallel tests each start an emulator on ports that were free a moment before. When
// another test's emulator takes the port first, that one answers in its place until its
// test ends: the start must notice and try again on ports of its own.
TEST(AuthEmulator, StartsOnPortsOfItsOwnWhenAnotherEmulatorHoldsThePickedOne) {
  AuthEmulator first;
  ASSERT_EQ(first.start().toStdString(), "");
  const auto taken = static_cast<quint16>(QUrl(first.baseUrl()).port());

  AuthEmulator second;
  int picks = 0;
  second.setPortPicker([&] { return ++picks == 1 ? taken : testing_support::freeLoopbackPort(); });
  ASSERT_EQ(second.start().toStdString(), "");
  EXPECT_GT(picks, 3) << "the first try, on the taken port, should have failed";
  EXPECT_NE(second.baseUrl().toStdString(), first.baseUrl().toStdString());

  first.stop();
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(QUrl(second.baseUrl()).port()));
  EXPECT_TRUE(probe.waitForConnected(5000)) << "the second emulator is gone with the first";
}

// The tool says it is ready before its servers have bound their ports. When another
// program took one since the pick, the tool ends a moment later, and until then that
// program answers in its place: its answer must not pass for our emulator's.
TEST(AuthEmulator, AnotherProgramAnsweringOnThePickedPortIsNotTakenForIt) {
  testing_support::HttpServer other;
  ASSERT_TRUE(other.listen());
  other.route(QByteArray("/emulator/v1/projects/") + AuthEmulator::kProjectId + "/config",
              testing_support::ServerResponse::json(R"({"signIn":{"allowDuplicateEmails":false}})"));
  // Says ready as the tool does, then fails as the tool does on a taken port.
  testing_support::TempDir dir;
  const QString tool = dir.file(QStringLiteral("firebase"));
  QFile script(tool);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\necho 'All emulators ready! It is now safe to connect your app.'\nsleep 3\nexit 2\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray before = qgetenv("OSKELU_FIREBASE_BIN");
  qputenv("OSKELU_FIREBASE_BIN", tool.toUtf8());

  AuthEmulator emulator;
  int picks = 0;  // service, hub, logging for each try
  emulator.setPortPicker([&] { return picks++ % 3 == 0 ? other.port() : testing_support::freeLoopbackPort(); });
  const QString why = emulator.start();
  qputenv("OSKELU_FIREBASE_BIN", before);
  EXPECT_EQ(why.toStdString(), QStringLiteral("port %1 is held by another program").arg(other.port()).toStdString());
  EXPECT_EQ(picks, 9) << "each of the three tries gives up as soon as it sees the port taken";
}
