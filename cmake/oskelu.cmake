# Shared build rules. Each folder of the layout is one static, position-independent
# library named after it; its tests (*_test.cpp) form one test executable.

# With GCC (what CI builds with) a warning in our code fails the build. Outside headers
# come in as system headers and stay quiet; generated code is let off below.
set(OSKELU_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers $<$<CXX_COMPILER_ID:GNU>:-Werror>)
# In a unity group every file but the first is an included one, where GCC reports the
# file-local types it keeps in a coroutine's frame or a lambda as if a header held them.
if(OSKELU_UNITY_BUILD)
  list(APPEND OSKELU_WARNINGS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# Code that Qt's tools and our generators write (moc, resources, message tables) may
# warn without failing: called once for the whole tree, after every
# target is complete.
function(oskelu_relax_generated_code dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_bin ${_t} BINARY_DIR)
    set(_generated ${_bin}/${_t}_autogen/mocs_compilation.cpp)
    get_target_property(_srcs ${_t} SOURCES)
    foreach(_s IN LISTS _srcs)
      get_property(_is_generated SOURCE ${_s} DIRECTORY ${dir} PROPERTY GENERATED)
      # Compiled QML is let be: a source with options of its own leaves its unity group,
      # and each of these files would then parse Qt's QML headers alone.
      if(_is_generated AND NOT _s MATCHES "/\\.rcc/qmlcache/")
        list(APPEND _generated ${_s})
      endif()
    endforeach()
    set_property(SOURCE ${_generated} DIRECTORY ${dir} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    oskelu_relax_generated_code(${_d})
  endforeach()
endfunction()

# oskelu_library(<name> [DEPS <targets...>])
# Sources: every *.cpp in the current folder except *_test.cpp and *_fuzz.cpp.
function(oskelu_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "(_test|_fuzz|_bench|/test_main)\\.cpp$")
  list(APPEND _srcs ${ARG_SOURCES})
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE ${OSKELU_WARNINGS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# oskelu_tests(<name> [DEPS <targets...>] [SOURCES extra...] [TIMEOUT <seconds>])
# Builds <name>_tests from every *_test.cpp in the current folder, with the shared
# test main (Qt event loop), and registers each test case with CTest (300 s each unless
# TIMEOUT says otherwise).
function(oskelu_tests name)
  if(NOT OSKELU_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(APPEND _srcs ${ARG_SOURCES})
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name}_tests ${_srcs})
  set_property(GLOBAL APPEND PROPERTY OSKELU_TEST_TARGETS ${name}_tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} testing_main)
  target_compile_options(${name}_tests PRIVATE ${OSKELU_WARNINGS})
  # The test main sets QT_QPA_PLATFORM and OSKELU_SOURCE_DIR itself: CTest's
  # discovered-test properties cannot carry list values (environment, labels).
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# A second build of chosen libraries and test executables under AddressSanitizer and
# UndefinedBehaviorSanitizer: oskelu_sanitized(<target>) makes <target>_san (a test
# executable <name>_tests becomes <name>_sanitize_tests, registered with CTest under
# "sanitize."). Links go to the _san copy of a library wherever one exists, so every
# library that links a sanitized one must itself be sanitized (no library twice in a link).
option(OSKELU_SANITIZE "Run the state, services, providers, feature and app tests again under ASan and UBSan" ON)
set(OSKELU_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

function(oskelu_sanitized target)
  if(NOT OSKELU_BUILD_TESTS OR NOT OSKELU_SANITIZE)
    return()
  endif()
  get_target_property(_type ${target} TYPE)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_libs ${target} LINK_LIBRARIES)
  get_target_property(_incs ${target} INCLUDE_DIRECTORIES)
  get_target_property(_iincs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  get_target_property(_defs ${target} COMPILE_DEFINITIONS)
  get_target_property(_deps ${target} MANUALLY_ADDED_DEPENDENCIES)
  set(_mapped)
  foreach(_l IN LISTS _libs)
    if(_l MATCHES "^\\$<|::|^-")
      list(APPEND _mapped "${_l}")
    else()
      list(APPEND _mapped "$<IF:$<TARGET_EXISTS:${_l}_san>,${_l}_san,${_l}>")
    endif()
  endforeach()
  if(_type STREQUAL "EXECUTABLE")
    string(REGEX REPLACE "_tests$" "_sanitize_tests" _copy ${target})
    add_executable(${_copy} ${_srcs})
    target_link_libraries(${_copy} PRIVATE ${_mapped})
  elseif(_type STREQUAL "STATIC_LIBRARY")
    set(_copy ${target}_san)
    add_library(${_copy} STATIC ${_srcs})
    target_link_libraries(${_copy} PUBLIC ${_mapped})
    target_link_options(${_copy} INTERFACE ${OSKELU_SANITIZE_FLAGS})
  else()
    message(FATAL_ERROR "oskelu_sanitized: ${target} is neither a static library nor an executable")
  endif()
  if(_incs)
    target_include_directories(${_copy} PRIVATE ${_incs})
  endif()
  if(_iincs)
    target_include_directories(${_copy} INTERFACE ${_iincs})
  endif()
  if(_defs)
    target_compile_definitions(${_copy} PRIVATE ${_defs})
  endif()
  if(_deps)
    add_dependencies(${_copy} ${_deps})
  endif()
  # -Og and line tables only: these copies are the largest share of a cold build, and -Og
  # compiles them in about two thirds of the time of -O1; stack traces keep files and lines.
  target_compile_options(${_copy} PRIVATE ${OSKELU_SANITIZE_FLAGS} ${OSKELU_WARNINGS} -Og -g1)
  target_link_options(${_copy} PRIVATE ${OSKELU_SANITIZE_FLAGS})
  if(_type STREQUAL "EXECUTABLE")
    # Test bodies are long runs of assertion macros, whose temporaries make the scope
    # checks the costliest part of compiling them; the code under test keeps the checks.
    target_compile_options(${_copy} PRIVATE -fno-sanitize-address-use-after-scope)
    gtest_discover_tests(${_copy}
      TEST_PREFIX "sanitize."
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      # Leak reports would mostly name Qt's and the keyring client's process-lifetime objects.
      PROPERTIES ENVIRONMENT ASAN_OPTIONS=detect_leaks=0 LABELS sanitize TIMEOUT 600)
  endif()
endfunction()

# oskelu_quick_tests(<name> [DEPS <targets...>] [SOURCES extra...])
# Builds <name>_quick_tests, a Qt Quick Test executable for the tst_*.qml files of the
# current folder's qmltests/ subfolder, and registers it with CTest as <name>.quick
# (offscreen). Its main (app/quick_test_main.cpp) gives each test engine the project's
# modules: Oskelu.App (the views), Oskelu.Ui, Oskelu.L10n, Oskelu.Player, and
# Oskelu.Testing with the real Navigator. SOURCES may register more types for the tests
# (qmlRegisterType in a Q_CONSTRUCTOR_FUNCTION).
function(oskelu_quick_tests name)
  if(NOT OSKELU_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  set(_dir ${CMAKE_CURRENT_SOURCE_DIR}/qmltests)
  file(GLOB _qml CONFIGURE_DEPENDS ${_dir}/tst_*.qml)
  if(NOT _qml)
    return()
  endif()
  set(_exe ${name}_quick_tests)
  add_executable(${_exe} ${PROJECT_SOURCE_DIR}/app/quick_test_main.cpp ${ARG_SOURCES} ${_qml})
  set_source_files_properties(${_qml} PROPERTIES HEADER_FILE_ONLY ON)
  target_compile_definitions(${_exe} PRIVATE OSKELU_QUICK_TEST_NAME="${name}" OSKELU_QUICK_TEST_DIR="${_dir}")
  target_link_libraries(${_exe} PRIVATE app_startup ${ARG_DEPS} Qt6::QuickTest Qt6::Quick)
  target_compile_options(${_exe} PRIVATE ${OSKELU_WARNINGS})
  add_dependencies(${_exe} app)
  add_test(NAME ${name}.quick COMMAND ${_exe} -platform offscreen)
  set_tests_properties(${name}.quick PROPERTIES LABELS "${name};quick" TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
