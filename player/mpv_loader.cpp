/*
 * Defines libmpv's client, render and stream callback functions itself and forwards each call
 * through a pointer looked up at run time with dlopen and dlsym. One macro list is expanded three
 * times, into the pointer fields, the symbol lookups and the forwarding functions, so an entry
 * added to the list gets all three. The forwarders, loadMpv() and mpvLoadError() share one table
 * made in loadedMpv(), and whichever of them runs first pays for the loading. If the library fails
 * to open or fails the version check, the pointers stay null and each forwarder gives its
 * fallback.
 */
#include "player/mpv_loader.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

#include <dlfcn.h>

#include <atomic>
#include <memory>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <mpv/stream_cb.h>

// Every function of the headers: return type, name, parameters, arguments, and what the
// call answers while the library is missing (no handle can exist then, so only calls
// without one reach that answer in practice).
#define OSKELU_MPV_FUNCTIONS(X)                                                                                      \
  X(unsigned long, mpv_client_api_version, (void), (), 0)                                                         \
  X(void, mpv_free, (void* data), (data), (void)0)                                                                \
  X(const char*, mpv_client_name, (mpv_handle * ctx), (ctx), nullptr)                                             \
  X(int64_t, mpv_client_id, (mpv_handle * ctx), (ctx), 0)                                                         \
  X(mpv_handle*, mpv_create, (void), (), nullptr)                                                                 \
  X(int, mpv_initialize, (mpv_handle * ctx), (ctx), MPV_ERROR_UNSUPPORTED)                                       \
  X(void, mpv_destroy, (mpv_handle * ctx), (ctx), (void)0)                                                        \
  X(void, mpv_terminate_destroy, (mpv_handle * ctx), (ctx), (void)0)                                              \
  X(mpv_handle*, mpv_create_client, (mpv_handle * ctx, const char* name), (ctx, name), nullptr)                   \
  X(mpv_handle*, mpv_create_weak_client, (mpv_handle * ctx, const char* name), (ctx, name), nullptr)              \
  X(int, mpv_load_config_file, (mpv_handle * ctx, const char* filename), (ctx, filename), MPV_ERROR_UNSUPPORTED)  \
  X(int64_t, mpv_get_time_us, (mpv_handle * ctx), (ctx), 0)                                                       \
  X(void, mpv_free_node_contents, (mpv_node * node), (node), (void)0)                                             \
  X(int, mpv_set_option, (mpv_handle * ctx, const char* name, mpv_format format, void* data),                     \
    (ctx, name, format, data), MPV_ERROR_UNSUPPORTED)                                                             \
  X(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data), (ctx, name, data),        \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(int, mpv_command, (mpv_handle * ctx, const char** argv), (ctx, argv), MPV_ERROR_UNSUPPORTED)                  \
  X(int, mpv_command_node, (mpv_handle * ctx, mpv_node* argv, mpv_node* result), (ctx, argv, result),             \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(int, mpv_command_ret, (mpv_handle * ctx, const char** argv, mpv_node* result), (ctx, argv, result),           \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(int, mpv_command_string, (mpv_handle * ctx, const char* argv), (ctx, argv), MPV_ERROR_UNSUPPORTED)            \
  X(int, mpv_command_async, (mpv_handle * ctx, uint64_t reply_userdata, const char** argv),                       \
    (ctx, reply_userdata, argv), MPV_ERROR_UNSUPPORTED)                                                           \
  X(int, mpv_command_node_async, (mpv_handle * ctx, uint64_t reply_userdata, mpv_node* argv),                     \
    (ctx, reply_userdata, argv), MPV_ERROR_UNSUPPORTED)                                                           \
  X(void, mpv_abort_async_command, (mpv_handle * ctx, uint64_t reply_userdata), (ctx, reply_userdata), (void)0)   \
  X(int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),                   \
    (ctx, name, format, data), MPV_ERROR_UNSUPPORTED)                                                             \
  X(int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data), (ctx, name, data),      \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(int, mpv_set_property_async,                                                                                  \
    (mpv_handle * ctx, uint64_t reply_userdata, const char* name, mpv_format format, void* data),                 \
    (ctx, reply_userdata, name, format, data), MPV_ERROR_UNSUPPORTED)                                             \
  X(int, mpv_get_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),                   \
    (ctx, name, format, data), MPV_ERROR_UNSUPPORTED)                                                             \
  X(char*, mpv_get_property_string, (mpv_handle * ctx, const char* name), (ctx, name), nullptr)                   \
  X(char*, mpv_get_property_osd_string, (mpv_handle * ctx, const char* name), (ctx, name), nullptr)               \
  X(int, mpv_get_property_async, (mpv_handle * ctx, uint64_t reply_userdata, const char* name, mpv_format format), \
    (ctx, reply_userdata, name, format), MPV_ERROR_UNSUPPORTED)                                                   \
  X(int, mpv_observe_property, (mpv_handle * ctx, uint64_t reply_userdata, const char* name, mpv_format format),   \
    (ctx, reply_userdata, name, format), MPV_ERROR_UNSUPPORTED)                                                   \
  X(int, mpv_unobserve_property, (mpv_handle * ctx, uint64_t registered_reply_userdata),                          \
    (ctx, registered_reply_userdata), MPV_ERROR_UNSUPPORTED)                                                      \
  X(const char*, mpv_event_name, (mpv_event_id event), (event), nullptr)                                          \
  X(int, mpv_event_to_node, (mpv_node * dst, mpv_event* src), (dst, src), MPV_ERROR_UNSUPPORTED)                  \
  X(int, mpv_request_event, (mpv_handle * ctx, mpv_event_id event, int enable), (ctx, event, enable),             \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(int, mpv_request_log_messages, (mpv_handle * ctx, const char* min_level), (ctx, min_level),                   \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(void, mpv_wakeup, (mpv_handle * ctx), (ctx), (void)0)                                                         \
  X(void, mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void* d), void* d), (ctx, cb, d), (void)0)       \
  X(void, mpv_wait_async_requests, (mpv_handle * ctx), (ctx), (void)0)                                            \
  X(int, mpv_hook_add, (mpv_handle * ctx, uint64_t reply_userdata, const char* name, int priority),               \
    (ctx, reply_userdata, name, priority), MPV_ERROR_UNSUPPORTED)                                                 \
  X(int, mpv_hook_continue, (mpv_handle * ctx, uint64_t id), (ctx, id), MPV_ERROR_UNSUPPORTED)                    \
  X(int, mpv_get_wakeup_pipe, (mpv_handle * ctx), (ctx), -1)                                                      \
  X(int, mpv_render_context_create, (mpv_render_context * *res, mpv_handle * mpv, mpv_render_param * params),     \
    (res, mpv, params), MPV_ERROR_UNSUPPORTED)                                                                    \
  X(int, mpv_render_context_set_parameter, (mpv_render_context * ctx, mpv_render_param param), (ctx, param),      \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(int, mpv_render_context_get_info, (mpv_render_context * ctx, mpv_render_param param), (ctx, param),           \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(void, mpv_render_context_set_update_callback,                                                                 \
    (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx), (ctx, callback, callback_ctx), \
    (void)0)                                                                                                      \
  X(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx), 0)                                    \
  X(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param * params), (ctx, params),         \
    MPV_ERROR_UNSUPPORTED)                                                                                        \
  X(void, mpv_render_context_report_swap, (mpv_render_context * ctx), (ctx), (void)0)                             \
  X(void, mpv_render_context_free, (mpv_render_context * ctx), (ctx), (void)0)                                    \
  X(int, mpv_stream_cb_add_ro,                                                                                    \
    (mpv_handle * ctx, const char* protocol, void* user_data, mpv_stream_cb_open_ro_fn open_fn),                  \
    (ctx, protocol, user_data, open_fn), MPV_ERROR_UNSUPPORTED)

namespace oskelu::player {
namespace {

// The library's functions, null while it is missing.
struct MpvFunctions {
// The field has the same name as the function, so :: is needed to reach the header's declaration.
// Taking the type from there keeps the pointer in step with the header; only the name of each list
// entry is used here.
#define OSKELU_MPV_POINTER(ret, name, params, args, missing) decltype(&::name) name = nullptr;
  OSKELU_MPV_FUNCTIONS(OSKELU_MPV_POINTER)
  decltype(&::mpv_error_string) mpv_error_string = nullptr;
  // A function kept out of the list needs its own field here, its own lookup line in loadedMpv()
  // and its own forwarder at the end.
  decltype(&::mpv_wait_event) mpv_wait_event = nullptr;
#undef OSKELU_MPV_POINTER
};

// The pointers in f lead into the code of the library beside them, so they are good only while
// that library stays loaded.
struct LoadedMpv {
  MpvLibrary* library;  // kept for the program's life
  MpvFunctions f;
};

// Read once, when loadedMpv() makes its table; a change after that has no effect.
const char* mpvLibraryFile = kMpvLibraryFile;

// A failure is kept as well: the load is not tried again in this process. The initializer must not
// call an mpv_ function of the global scope, because that forwarder would enter loadedMpv() again
// while its static is still being made.
const LoadedMpv& loadedMpv() {
  // Made once, by the first caller; any other waits for it.
  static const LoadedMpv loaded = [] {
    // The empty braces leave every pointer null, which the early return below relies on.
    LoadedMpv l{new MpvLibrary(mpvLibraryFile), {}};
    if (!l.library->ok()) {
      qWarning("The media engine could not be loaded: %s", qPrintable(l.library->error()));
      return l;
    }
// #name turns the entry's name into the string to look up. A symbol that the library lacks leaves
// just that pointer null, so its forwarder answers the fallback while the others work. The two
// calls after the list can leave the other arguments empty because only name is used.
#define OSKELU_MPV_RESOLVE(ret, name, params, args, missing) \
  l.f.name = reinterpret_cast<decltype(l.f.name)>(l.library->function(#name));
    OSKELU_MPV_FUNCTIONS(OSKELU_MPV_RESOLVE)
    OSKELU_MPV_RESOLVE(, mpv_error_string, , , )
    OSKELU_MPV_RESOLVE(, mpv_wait_event, , , )
#undef OSKELU_MPV_RESOLVE
    return l;
  }();
  return loaded;
}

}  // namespace

// Ends in one of two states: handle_ set and error_ empty, or handle_ null and error_ filled. ok()
// looks at error_ alone, so every failing path has to put a text there.
MpvLibrary::MpvLibrary(const char* file) {
  // RTLD_LOCAL keeps the library's symbols out of the lookup for objects loaded later; this code
  // reaches them through the handle. RTLD_LAZY puts off binding the library's function references
  // until they are first called.
  handle_ = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
  if (!handle_) {
    // dlerror() hands out the message once and then forgets it, so it is read into a variable
    // before being tested. The file name stands in when there is no message.
    const char* why = dlerror();
    error_ = QString::fromLocal8Bit(why ? why : file);
    return;
  }
  // Asks the library directly. Calling mpv_client_api_version() by name would reach this program's
  // forwarder, which needs the table that is still being made.
  auto version = reinterpret_cast<unsigned long (*)()>(function("mpv_client_api_version"));
  // Some other shared library may open well under this name; lacking the version function gives it
  // away. Otherwise the upper 16 bits, the major version, must equal the headers' own, while a
  // different minor version is accepted.
  if (!version) {
    error_ = QStringLiteral("%1 is not libmpv").arg(QString::fromLocal8Bit(file));
  } else if (const unsigned long v = version(); v >> 16 != MPV_CLIENT_API_VERSION >> 16) {
    // An answer of 65542, for example, is 0x10006: shifted right by 16 it gives 1, and its low 16
    // bits give 6, so the text says 1.6.
    error_ = QStringLiteral("%1 speaks client API %2.%3, not %4.x")
                 .arg(QString::fromLocal8Bit(file))
                 .arg(v >> 16)
                 .arg(v & 0xffff)
                 .arg(MPV_CLIENT_API_VERSION >> 16);
  }
  // Both failed checks end here. With handle_ null again, function() answers null instead of
  // searching a library that was closed.
  if (!error_.isEmpty()) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

// The null test matters: glibc takes a null handle as RTLD_DEFAULT and would search the whole
// program, where it could find symbols that are not from this library.
void* MpvLibrary::function(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

// Blocks for the whole load if nothing has loaded the library yet.
bool loadMpv() { return loadedMpv().library->ok(); }

// Also triggers the load when it has not happened; empty after a successful one.
QString mpvLoadError() { return loadedMpv().library->error(); }

// Queues one holding task per pool thread and the load behind them. With a maximum of 4 and an
// idle pool, four tasks occupy four threads, none leaves before the count is 4, and the load then
// runs on a thread that already exists.
void preloadMpv() {
  QThreadPool* pool = QThreadPool::globalInstance();
  // While libmpv and its libraries load, a thread being made waits for the dynamic loader,
  // and so does the UI thread that starts work on it: every thread of the pool is made
  // first, each task holding its thread until all have one (or a moment has passed).
  const int threads = pool->maxThreadCount();
  // Shared ownership, since this function returns while the tasks may still be counting.
  auto started = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < threads; ++i)
    pool->start([started, threads] {
      // Counts itself before waiting, so the last task to start releases all the others.
      started->fetch_add(1);
      // The 200 ms run from the moment this task starts, not from when it was queued. The limit
      // matters when other work occupies some of the pool's threads and the count cannot be
      // reached soon.
      const QDeadlineTimer enough(200);
      while (started->load() < threads && !enough.hasExpired()) QThread::msleep(1);
    });
  // The global pool is waited for when the application ends, so no load is cut short.
  pool->start([] { loadMpv(); });
}

// Stores the pointer without copying the text, so the string must live until the library has been
// loaded.
void detail::setMpvLibraryFileForTesting(const char* file) { mpvLibraryFile = file; }

}  // namespace oskelu::player

using oskelu::player::loadedMpv;

// For mpv_get_wakeup_pipe this becomes a function that returns f(ctx) when the pointer is set and
// -1 otherwise. Entries returning void use the same body, as C++ lets such a function return a
// void expression, here (void)0.
#define OSKELU_MPV_FORWARD(ret, name, params, args, missing) \
  ret name params {                                           \
    if (const auto f = loadedMpv().f.name) return f args;     \
    return missing;                                           \
  }
// Expanded outside the namespace, because these must be the very functions that the headers
// declare.
OSKELU_MPV_FUNCTIONS(OSKELU_MPV_FORWARD)
#undef OSKELU_MPV_FORWARD

const char* mpv_error_string(int error) {
  // The fallback is the same for every code and never null, so a caller can print it unchecked.
  if (const auto f = loadedMpv().f.mpv_error_string) return f(error);
  return "the media engine could not be loaded";
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
  // Without the library this returns at once, whatever the timeout.
  if (const auto f = loadedMpv().f.mpv_wait_event) return f(ctx, timeout);
  // Never null, as libmpv promises: an empty event.
  static mpv_event none{};
  // Zeroed, so its event_id is MPV_EVENT_NONE, which a reading loop takes as an empty queue. It is
  // static because the caller uses the pointer after this function has returned.
  return &none;
}
