#pragma once
// Whether a grabbed picture shows video: the share of pixels that are clearly not black.
#include <QImage>

namespace oskelu::player::test {

inline double litShare(const QImage& image) {
  if (image.isNull()) return 0;
  qint64 lit = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) lit += qGray(image.pixel(x, y)) > 24;
  return double(lit) / (qint64(image.width()) * image.height());
}

}  // namespace oskelu::player::test
