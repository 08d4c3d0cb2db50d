# Helpers that keep every folder's CMakeLists short.
#
# naloscan_library(<name> [UI] [DEPS <targets...>] [EXCLUDE <files...>])
#   One static library from the .cpp/.h files of the calling folder (not its
#   subfolders), target naloscan_<name>, alias naloscan::<name>. Libraries
#   marked UI join naloscan::ui only; the others join naloscan::core too.
#
# naloscan_test(<module> [GL] [SERIAL] [TIMEOUT <seconds>] [DEPS <targets...>])
#   One GoogleTest executable from the calling folder's *.cpp files,
#   registered with CTest. Widget tests run on the offscreen platform;
#   tests marked GL get the label "gl" and run under Xvfb with Mesa. Each
#   test may take TIMEOUT seconds (300 unless given).

if(COMMAND naloscan_library)
  return()
endif()

define_property(GLOBAL PROPERTY NALOSCAN_CORE_LIBS
  BRIEF_DOCS "non-UI libraries" FULL_DOCS "non-UI libraries")
define_property(GLOBAL PROPERTY NALOSCAN_UI_LIBS
  BRIEF_DOCS "UI libraries" FULL_DOCS "UI libraries")

function(naloscan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

function(naloscan_sanitize target)
  if(NALOSCAN_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  elseif(NALOSCAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

function(naloscan_library name)
  cmake_parse_arguments(ARG "UI" "" "DEPS;EXCLUDE;EXTRA" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  set(target naloscan_${name})
  add_library(${target} STATIC ${_src} ${ARG_EXTRA})
  add_library(naloscan::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  naloscan_warnings(${target})
  naloscan_sanitize(${target})
  if(ARG_UI)
    set_property(GLOBAL APPEND PROPERTY NALOSCAN_UI_LIBS ${target})
  else()
    set_property(GLOBAL APPEND PROPERTY NALOSCAN_CORE_LIBS ${target})
  endif()
endfunction()

function(naloscan_test module)
  cmake_parse_arguments(ARG "GL;SERIAL" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${module})
  add_executable(${target} ${_src})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock Qt5::Test naloscan_testsupport)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${NALOSCAN_RUNTIME_DIR})
  naloscan_warnings(${target})
  # GCC 12 at -O1 reports its own std::regex and std::function internals as
  # maybe-uninitialized; tests use std::regex freely.
  target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  naloscan_sanitize(${target})
  # One variable only: gtest_discover_tests flattens lists. Sanitizer options
  # and the suppression file are compiled into the shared test main.
  if(ARG_GL)
    set(_labels gl)
    set(_env "LIBGL_ALWAYS_SOFTWARE=1")
  else()
    set(_labels unit)
    set(_env "QT_QPA_PLATFORM=offscreen")
  endif()
  # SERIAL: tests that run against a real-time stream (a simulated device
  # delivering frames) and must not share the machine with other tests.
  if(ARG_SERIAL)
    set(_serial TRUE)
  else()
    set(_serial FALSE)
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${NALOSCAN_RUNTIME_DIR}
    PROPERTIES LABELS "${_labels}" ENVIRONMENT "${_env}" TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL ${_serial}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()

# Aggregates: call once after every library has been declared.
function(naloscan_aggregates)
  get_property(_core GLOBAL PROPERTY NALOSCAN_CORE_LIBS)
  get_property(_ui GLOBAL PROPERTY NALOSCAN_UI_LIBS)
  add_library(naloscan_core INTERFACE)
  add_library(naloscan::core ALIAS naloscan_core)
  target_link_libraries(naloscan_core INTERFACE ${_core})
  add_library(naloscan_ui INTERFACE)
  add_library(naloscan::ui ALIAS naloscan_ui)
  target_link_libraries(naloscan_ui INTERFACE naloscan_core ${_ui})
endfunction()

# Adds every folder below <root> that has a CMakeLists.txt of its own, in
# path order, so that a new module needs no edit of a shared file.
function(naloscan_add_subfolders root)
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS LIST_DIRECTORIES false
    RELATIVE ${root} ${root}/*/CMakeLists.txt)
  list(SORT _lists)
  foreach(_l IN LISTS _lists)
    get_filename_component(_d ${_l} DIRECTORY)
    add_subdirectory(${root}/${_d} ${CMAKE_CURRENT_BINARY_DIR}/${_d})
  endforeach()
endfunction()
