// Test controls of the stub engine library. The same switches are read from
// the environment at start-up, so a whole program run can be steered:
//   OSKELU_STUB_ENGINE_LOG=<file>          append every event as a line
//   OSKELU_STUB_ENGINE_FAIL_VIEW=1         view creation fails
//   OSKELU_STUB_ENGINE_CLOSE_AFTER_FRAME=1 close the top-level window after the
//                                          first-frame callback ran
#pragma once

#include <windows.h>

#include <stddef.h>

#include "host/win32/engine_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// Forgets events and switches.
OSKELU_ENGINE_API void OskStubReset(void);
OSKELU_ENGINE_API void OskStubSetFailViewCreation(BOOL fail);
// 0 asks the system.
OSKELU_ENGINE_API void OskStubSetMonitorDpi(UINT dpi);
// The engine answers `message` of the top-level window itself with `result`.
OSKELU_ENGINE_API void OskStubHandleMessage(UINT message, LRESULT result);
OSKELU_ENGINE_API size_t OskStubEventCount(void);
OSKELU_ENGINE_API const char* OskStubEventAt(size_t index);

#ifdef __cplusplus
}
#endif
