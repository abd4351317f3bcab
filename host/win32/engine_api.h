// C interface of the UI toolkit engine library (oskelu_engine.dll) as the host
// uses it. The program imports these functions at load time, so a missing
// engine library stops the process before wWinMain.
#pragma once

#include <stddef.h>
#include <windows.h>

#ifdef OSKELU_ENGINE_IMPLEMENTATION
#define OSKELU_ENGINE_API __declspec(dllexport)
#else
#define OSKELU_ENGINE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OskEngine_* OskEngineRef;
typedef struct OskViewController_* OskViewControllerRef;
typedef struct OskView_* OskViewRef;
typedef struct OskPluginRegistrar_* OskPluginRegistrarRef;

// Paths may be relative: the engine resolves them against the folder that
// holds the program file, never against the current directory.
typedef struct {
  const wchar_t* assets_path;
  const wchar_t* icu_data_path;
  const wchar_t* application_library_path;
  const char* entry_point;  // empty or null: the library's default entry point
  const char* const* entry_arguments;
  size_t entry_argument_count;
} OskEngineProject;

typedef void (*OskCallback)(void* user_data);

// Engine: created from a project, owned by the caller until handed to a view
// controller.
OSKELU_ENGINE_API OskEngineRef OskEngineCreate(const OskEngineProject* project);
OSKELU_ENGINE_API void OskEngineDestroy(OskEngineRef engine);
OSKELU_ENGINE_API void OskEngineReloadSystemFonts(OskEngineRef engine);
// Calls `callback` once on the UI thread after the next frame is drawn.
// `release` (may be null) is called exactly once afterwards, or when the
// callback is replaced or the engine ends without calling it.
OSKELU_ENGINE_API void OskEngineSetNextFrameCallback(OskEngineRef engine, OskCallback callback,
                                                     void* user_data, OskCallback release);
OSKELU_ENGINE_API OskPluginRegistrarRef OskEngineGetRegistrarForPlugin(OskEngineRef engine,
                                                                      const char* plugin_name);

// View controller: takes ownership of the engine, starts it (which runs the
// application's entry point) and creates the view of width x height physical
// pixels. Without a view when creation failed.
OSKELU_ENGINE_API OskViewControllerRef OskViewControllerCreate(int width, int height,
                                                               OskEngineRef engine);
OSKELU_ENGINE_API void OskViewControllerDestroy(OskViewControllerRef controller);
OSKELU_ENGINE_API OskEngineRef OskViewControllerGetEngine(OskViewControllerRef controller);
OSKELU_ENGINE_API OskViewRef OskViewControllerGetView(OskViewControllerRef controller);
OSKELU_ENGINE_API void OskViewControllerForceRedraw(OskViewControllerRef controller);
// Offers a message of the top-level window; true when the engine handled it,
// with the result in *result.
OSKELU_ENGINE_API BOOL OskViewControllerHandleTopLevelWindowProc(OskViewControllerRef controller,
                                                                 HWND window, UINT message,
                                                                 WPARAM wparam, LPARAM lparam,
                                                                 LRESULT* result);

OSKELU_ENGINE_API HWND OskViewGetHWND(OskViewRef view);

// Plug-ins announce the message channels they answer through their registrar.
OSKELU_ENGINE_API void OskPluginRegistrarAddChannel(OskPluginRegistrarRef registrar,
                                                    const char* channel);

// 96 means 100 %.
OSKELU_ENGINE_API UINT OskGetDpiForMonitor(HMONITOR monitor);
// After the process got a new console, so that the engine's own output
// reaches it too.
OSKELU_ENGINE_API void OskResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif
