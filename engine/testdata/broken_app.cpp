// An application library that cannot be loaded: it needs a function that no
// library provides.
#include "engine/app_entry.h"

extern "C" int oskelu_test_symbol_that_does_not_exist(int);

OSKELU_APP_ENTRY_EXPORT int oskelu_app_main(oskelu::engine::AppContext*) {
  return oskelu_test_symbol_that_does_not_exist(1);
}
