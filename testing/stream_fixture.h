#pragma once
// Test streams made by ffmpeg at test time: an MPEG-TS test pattern (H.264 with a
// keyframe every second, MP2 audio) in a folder that lives as long as the process.
#include <QByteArray>
#include <QString>

#include "testing/http_server.h"

namespace testing_support {

struct StreamSpec {
  int seconds = 10;
  int width = 320;
  int height = 240;
  int fps = 25;
  bool interlaced = false;  // coded as top-field-first interlaced pictures
  // A picture of one colour (an ffmpeg colour name or 0xRRGGBB) in place of the test pattern.
  QString color;
};

// The file's path; made once per spec and process. Throws std::runtime_error when
// ffmpeg is missing or fails.
QString testStreamPath(const StreamSpec& spec = {});
QByteArray testStreamBytes(const StreamSpec& spec = {});

// A live channel for HttpServer: the test stream sent again and again, never ending.
ServerResponse liveStreamResponse(const StreamSpec& spec = {});

}  // namespace testing_support
