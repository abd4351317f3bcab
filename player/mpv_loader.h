#pragma once
// libmpv is loaded when something first plays or preloadMpv() asks, not with the program:
// it and the two hundred libraries it needs took about half of the time before the first frame.
// mpv_loader.cpp defines every function of <mpv/client.h> and <mpv/render.h>; the first
// call of any of them loads the library, and each forwards to the library's own.
// Nothing links libmpv, so the headers are used for their types only.
#include <QString>

namespace oskelu::player {

// The library the program plays with.
inline constexpr char kMpvLibraryFile[] = "libmpv.so.2";

// Loads libmpv once, from any thread (later callers wait for the first). False when it
// is missing or speaks another client API: mpv_create() then answers null and the other
// calls an error, and mpvLoadError() says why.
bool loadMpv();
QString mpvLoadError();

// Starts loadMpv() on a worker thread and returns at once, so that the first play
// usually finds the library loaded instead of paying for it on the UI thread.
void preloadMpv();

// One library, opened by name and checked: what loadMpv() holds once for the program.
class MpvLibrary {
 public:
  explicit MpvLibrary(const char* file);
  MpvLibrary(const MpvLibrary&) = delete;
  MpvLibrary& operator=(const MpvLibrary&) = delete;
  // The library stays loaded: libmpv's threads may outlive any owner.
  ~MpvLibrary() = default;

  bool ok() const { return error_.isEmpty(); }
  QString error() const { return error_; }
  // The library's function of that name, null when it has none.
  void* function(const char* name) const;

 private:
  void* handle_ = nullptr;
  QString error_;
};

namespace detail {
// Tests only, before anything loads libmpv: the file loadMpv() opens instead.
void setMpvLibraryFileForTesting(const char* file);
}  // namespace detail

}  // namespace oskelu::player
