#pragma once
// Whether the host runs on a TV device: set once at start-up from the host's
// answer on "oskelu/pip" ("isTV"), false when nothing answers (a desktop), and
// never changed afterwards. It picks the TV or the desktop interface.
namespace oskelu {

inline bool isTV = false;

}  // namespace oskelu
