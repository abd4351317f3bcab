# Shared build rules. Each folder of the layout is one static, position-independent
# library named after it; its tests (*_test.cpp) form one test executable.

# With GCC (what CI builds with) a warning in our code fails the build. Outside headers
# come in as system headers and stay quiet; generated code is let off below.
set(OSKELU_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers $<$<CXX_COMPILER_ID:GNU>:-Werror>)

# Code that Qt's tools and our generators write (moc, resources, QML caches, message
# tables) may warn without failing: called once for the whole tree, after every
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
      if(_is_generated)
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

# oskelu_tests(<name> [DEPS <targets...>] [SOURCES extra...])
# Builds <name>_tests from every *_test.cpp in the current folder, with the shared
# test main (Qt event loop), and registers each test case with CTest.
function(oskelu_tests name)
  if(NOT OSKELU_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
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
    PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()
