#include "testing/auth_emulator.h"

#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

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
