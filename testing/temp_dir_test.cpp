/*
 * Checks that a TempDir's folder, with a file written in it, is gone after its scope ends.
 */
#include "testing/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(TempDir, IsRemovedWithItsFiles) {
  QString path;
  {
    testing_support::TempDir dir;
    ASSERT_TRUE(dir.valid());
    path = dir.path();
    QFile f(dir.file("a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  EXPECT_FALSE(QDir(path).exists());
}
