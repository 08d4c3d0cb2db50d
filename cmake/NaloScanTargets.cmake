# Helpers that keep every folder's CMakeLists short.
#
# naloscan_library(<name> [UI] [DEPS <targets...>] [EXCLUDE <files...>]
#                  [NO_UNITY] [UNITY_EXCLUDE <files...>])
#   One static library from the .cpp/.h files of the calling folder (not its
#   subfolders), target naloscan_<name>, alias naloscan::<name>. Libraries
#   marked UI join naloscan::ui only; the others join naloscan::core too.
#   NO_UNITY and UNITY_EXCLUDE: see "Batches" below.
#
# naloscan_test(<module> [GL [OWN_DISPLAY]] [SERIAL] [TIMEOUT <seconds>]
#               [SHARDS <n>] [NO_UNITY] [UNITY_EXCLUDE <files...>]
#               [DEPS <targets...>])
#   One GoogleTest executable from the calling folder's *.cpp files,
#   registered with CTest. Widget tests run on the offscreen platform;
#   tests marked GL get the label "gl" and run under Xvfb with Mesa, on the
#   X server the test run shares, or with OWN_DISPLAY (tests that read the
#   screen back) on an Xvfb of their own (tests/support/xvfb.py; not in
#   the per-case registration below).
#   Registration (NALOSCAN_TEST_PER_CASE): by default the executable is
#   registered as SHARDS CTest tests (1 unless given), each running its
#   share of the cases in one process (GoogleTest's sharding), named
#   test_<module> or test_<module>/<k>; each may take 1800 seconds or
#   TIMEOUT if that is longer, and a test that gives TIMEOUT starts before
#   the others. With NALOSCAN_TEST_PER_CASE on, every case is a CTest test
#   of its own, and TIMEOUT (300 unless given) is per case.
#   NO_UNITY and UNITY_EXCLUDE: see "Batches" below.
#
# Batches (NALOSCAN_UNITY): the .cpp files of each library and test
#   executable are compiled in batches of NALOSCAN_UNITY_BATCH, each batch
#   one translation unit. The sanitizers make every inline function of
#   GoogleTest, Qt, Eigen and the standard library expensive to compile, and
#   a batch compiles each of them once instead of once per file. The files
#   of a batch share one scope: two files of a target may not define the
#   same name at file scope, in an unnamed namespace included (an error
#   "redefinition of ..." in a unity_<n>_cxx.cxx file says so). Give such a
#   file a name of its own, or list it after UNITY_EXCLUDE (paths relative
#   to the calling folder) to compile it on its own; NO_UNITY compiles the
#   whole target file by file.

if(COMMAND naloscan_library)
  return()
endif()

set(_NALOSCAN_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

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
    if(NALOSCAN_UBSAN_SKIP)
      target_compile_options(${target} PRIVATE -fno-sanitize=${NALOSCAN_UBSAN_SKIP})
    endif()
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# The CTest cost of the tests that hold the live-stream lock (naloscan_live),
# above every other test's: CTest starts the costliest tests first, so the
# live tests, which run one after the other, start with the run and go on
# through it beside the others, rather than at its end, where they would run
# alone. Each counts as one of `ctest -j`'s tests: counted as two, a live test
# found no place whenever tests ended one at a time (each end frees one
# place, which CTest gave to another test).
set(NALOSCAN_LIVE_COST 10000)

# The command prefix of every test that does not hold the live-stream lock:
# it runs at a lower priority (nice 5), so that on a machine with fewer cores
# than running tests the test that streams in real time gets the processor
# when its frames come (on two cores it lost most of them beside two drawing
# tests, and its tracking with them) and the others take what it leaves.
# At nice 5 a test still gets a quarter of a core the live test wants.
find_program(NALOSCAN_NICE nice)
if(NALOSCAN_NICE)
  set(NALOSCAN_BESIDE_LIVE ${NALOSCAN_NICE} -n 5)
else()
  set(NALOSCAN_BESIDE_LIVE)
endif()

# naloscan_hot_sources(<file>...)
#   Source files of the calling folder whose inner loops carry the test run
#   (renderers, volume integration, nearest-neighbour search): optimised in
#   the sanitized debug build too, so that the tests that run them do not
#   spend most of their time there. Address and undefined-behaviour checks
#   stay on; the object-size check is left out, as it keeps clang from
#   inlining the standard containers' element access in such loops.
#   In a widget library built with NALOSCAN_UI_OPTIONS they do without the
#   precompiled header, which is built with those options.
function(naloscan_hot_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS
    "$<$<CONFIG:Debug>:-O2>;$<$<CONFIG:Debug>:-fno-sanitize=object-size>")
  _naloscan_widget_folder(_widgets)
  if(_widgets AND NALOSCAN_UI_OPTIONS)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Whether the calling folder holds a widget library (source/ui and below),
# whose targets take NALOSCAN_UI_OPTIONS.
function(_naloscan_widget_folder out_var)
  file(RELATIVE_PATH _rel ${NaloScan_SOURCE_DIR}/source/ui ${CMAKE_CURRENT_SOURCE_DIR})
  if(_rel MATCHES "^\\.\\.")
    set(${out_var} FALSE PARENT_SCOPE)
  else()
    set(${out_var} TRUE PARENT_SCOPE)
  endif()
endfunction()

# naloscan_stand_in_sources(<file>...)
#   The simulated devices' pixel loops (the stand-ins for a scanner's
#   cameras): optimised and built without the address and undefined-behaviour
#   checks in the sanitized debug build. Every test that streams renders two
#   1600 x 1200 infrared pictures and a colour picture ten times a second with
#   them; checked, they took most of the CPU of the tests that stream and of
#   the calibration tests. What they hand out (frames, images) is still
#   checked wherever the rest of the program touches it. Without the
#   precompiled header, which is built with the checks.
function(naloscan_stand_in_sources)
  if(NALOSCAN_SANITIZE AND NOT NALOSCAN_SANITIZE_THREAD)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS
      "$<$<CONFIG:Debug>:-O2>;-fno-sanitize=address,undefined")
  else()
    naloscan_hot_sources(${ARGN})
  endif()
endfunction()

# naloscan_cold_sources(<file>...)
#   Source files of the calling folder that take far longer to optimise
#   than to parse (deep template stacks such as Boost.Asio's) and run no
#   loop any test waits on: not optimised in the sanitized debug build,
#   where optimising them cost more build time than it saved test time.
function(naloscan_cold_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Debug>:-O0>")
endfunction()

# naloscan_precompile(<target> [TEST])
#   Precompiled headers for a target (NALOSCAN_PCH): the standard headers,
#   the logging library's spdlog and, with TEST, GoogleTest. Decided at the
#   end of the project's top folder, once every target and every link of
#   the project is known. Most targets share one header built once: a library
#   or test executable whose compile options are the helpers' own and whose
#   links add no compile options of their own (OpenMP, another standard, a
#   library's flags) and bring in the logging library reuses the header of
#   naloscan_pch_lib or naloscan_pch_test, two targets that exist only to
#   build it with those same options (clang refuses a header built with
#   other language options, so a mismatch fails the build loudly rather
#   than silently). Any other target with at least NALOSCAN_PCH_MIN_SOURCES
#   translation units (.cpp files, or batches in a unity build) builds one
#   of its own; smaller ones get none, as building the header would cost
#   more than it saves. A target that links Qt's widget module shares the
#   header of naloscan_pch_qtlib or naloscan_pch_qttest instead, which adds
#   Qt's widget, GUI and core headers: such a target sees Qt's keyword
#   macros (emit, signals, slots, foreach, forever) anyway, so none of its
#   headers may use these names. The helpers call it; call it for a target
#   made by hand.
function(naloscan_precompile target)
  if(NOT NALOSCAN_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${NaloScan_SOURCE_DIR}]] CALL _naloscan_precompile_now [[${target}]] [[${ARG_TEST}]])")
endfunction()

# The targets <target> takes compile usage requirements from: its own
# links and, through them, their public ones (not $<LINK_ONLY:...>).
function(_naloscan_usage_closure target out_var)
  set(_seen "")
  get_target_property(_todo ${target} LINK_LIBRARIES)
  if(NOT _todo)
    set(_todo "")
  endif()
  while(_todo)
    list(POP_FRONT _todo _item)
    if(_item MATCHES "^\\$<|^::@" OR NOT TARGET "${_item}")
      continue()
    endif()
    get_target_property(_real "${_item}" ALIASED_TARGET)
    if(_real)
      set(_item ${_real})
    endif()
    if(_item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    get_target_property(_next "${_item}" INTERFACE_LINK_LIBRARIES)
    if(_next)
      list(APPEND _todo ${_next})
    endif()
  endwhile()
  set(${out_var} ${_seen} PARENT_SCOPE)
endfunction()

# Whether <target> can reuse the shared header of <donor_kind> (lib or
# test): see naloscan_precompile.
function(_naloscan_pch_shareable target kind out_var)
  set(${out_var} FALSE PARENT_SCOPE)
  get_target_property(_type ${target} TYPE)
  if(kind MATCHES "test$" AND NOT _type STREQUAL "EXECUTABLE")
    return()
  endif()
  if(kind MATCHES "lib$" AND NOT _type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  get_target_property(_own ${target} COMPILE_OPTIONS)
  get_target_property(_donor naloscan_pch_${kind} COMPILE_OPTIONS)
  if(NOT "${_own}" STREQUAL "${_donor}")
    return()
  endif()
  foreach(_prop COMPILE_FEATURES CXX_STANDARD CXX_EXTENSIONS POSITION_INDEPENDENT_CODE)
    get_target_property(_v ${target} ${_prop})
    get_target_property(_d naloscan_pch_${kind} ${_prop})
    if(NOT _v)
      set(_v "")
    endif()
    if(NOT _d)
      set(_d "")
    endif()
    if(NOT "${_v}" STREQUAL "${_d}")
      return()
    endif()
  endforeach()
  _naloscan_usage_closure(${target} _uses)
  if(NOT naloscan_log IN_LIST _uses)
    return()
  endif()
  # Reserved macros (such as _GLIBCXX_USE_CXX11_ABI) may change the
  # standard headers themselves.
  set(_defs "")
  foreach(_t IN LISTS target _uses)
    if(_t STREQUAL target)
      get_target_property(_d ${_t} COMPILE_DEFINITIONS)
    else()
      get_target_property(_d ${_t} INTERFACE_COMPILE_DEFINITIONS)
    endif()
    if(_d)
      list(APPEND _defs ${_d})
    endif()
  endforeach()
  if(_defs MATCHES "(^|;)-?D?_")
    return()
  endif()
  foreach(_dep IN LISTS _uses)
    get_target_property(_opts ${_dep} INTERFACE_COMPILE_OPTIONS)
    if(_opts)
      # Qt asks for position-independent code, which every target has;
      # GoogleTest gives a definition as an option.
      list(REMOVE_ITEM _opts -fPIC)
      list(FILTER _opts EXCLUDE REGEX "^-D[A-Za-z]")
      if(_opts)
        return()
      endif()
    endif()
    # Language features are met by the project's standard; a newer
    # standard is not.
    get_target_property(_features ${_dep} INTERFACE_COMPILE_FEATURES)
    if(_features MATCHES "cxx_std_[2-9]")
      return()
    endif()
  endforeach()
  set(${out_var} TRUE PARENT_SCOPE)
endfunction()

# One target that builds a shared header (naloscan_pch_<kind>) from the
# project's headers named, with the helpers' options for a library (a kind
# ending in lib) or a test executable, and the links given.
function(_naloscan_pch_donor kind headers)
  set(_dir ${NaloScan_BINARY_DIR}/naloscan_pch)
  set(_target naloscan_pch_${kind})
  if(kind MATCHES "test$")
    file(WRITE ${_dir}/${kind}.cpp.in "// Builds a shared precompiled header.\nint main() { return 0; }\n")
    configure_file(${_dir}/${kind}.cpp.in ${_dir}/${kind}.cpp COPYONLY)
    add_executable(${_target} EXCLUDE_FROM_ALL ${_dir}/${kind}.cpp)
    set_target_properties(${_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_dir})
  else()
    file(WRITE ${_dir}/${kind}.cpp.in "// Builds a shared precompiled header.\n")
    configure_file(${_dir}/${kind}.cpp.in ${_dir}/${kind}.cpp COPYONLY)
    add_library(${_target} STATIC EXCLUDE_FROM_ALL ${_dir}/${kind}.cpp)
  endif()
  set_target_properties(${_target} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${_target} PRIVATE ${ARGN})
  naloscan_warnings(${_target})
  naloscan_sanitize(${_target})
  # In the order naloscan_test gives them: a sharing target's options must
  # read the same.
  if(kind MATCHES "test$" AND NALOSCAN_TEST_OPTIONS)
    separate_arguments(_test_options UNIX_COMMAND "${NALOSCAN_TEST_OPTIONS}")
    target_compile_options(${_target} PRIVATE ${_test_options})
  endif()
  # The widget libraries link Qt's widget module, and share this one.
  if(kind STREQUAL "qtlib" AND NALOSCAN_UI_OPTIONS)
    separate_arguments(_ui_options UNIX_COMMAND "${NALOSCAN_UI_OPTIONS}")
    target_compile_options(${_target} PRIVATE ${_ui_options})
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:${_NALOSCAN_PCH_DIR}/")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${_target} PRIVATE ${headers})
endfunction()

# The targets that build the shared headers: for a library and for a test
# executable, each also with Qt's widget headers for the targets that link
# them.
function(_naloscan_pch_donors)
  if(TARGET naloscan_pch_lib)
    return()
  endif()
  _naloscan_pch_donor(lib "NaloScanPchStd.h" naloscan::log)
  if(TARGET Qt5::Widgets)
    _naloscan_pch_donor(qtlib "NaloScanPchStd.h;NaloScanPchQt.h" naloscan::log Qt5::Widgets)
  endif()
  if(TARGET GTest::gtest)
    _naloscan_pch_donor(test "NaloScanPchStd.h;NaloScanPchTest.h" naloscan::log GTest::gtest GTest::gmock Qt5::Test)
    if(TARGET Qt5::Widgets)
      _naloscan_pch_donor(qttest "NaloScanPchStd.h;NaloScanPchTest.h;NaloScanPchQt.h"
        naloscan::log GTest::gtest GTest::gmock Qt5::Test Qt5::Widgets)
    endif()
  endif()
endfunction()

function(_naloscan_precompile_now target test)
  _naloscan_pch_donors()
  if(test)
    set(_kind test)
  else()
    set(_kind lib)
  endif()
  _naloscan_usage_closure(${target} _links)
  if(Qt5::Widgets IN_LIST _links AND TARGET naloscan_pch_qt${_kind})
    set(_kind qt${_kind})
  endif()
  if(TARGET naloscan_pch_${_kind})
    _naloscan_pch_shareable(${target} ${_kind} _share)
    if(_share)
      target_precompile_headers(${target} REUSE_FROM naloscan_pch_${_kind})
      return()
    endif()
  endif()
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH _sources _count)
  # A unity build compiles a batch of files as one translation unit.
  get_target_property(_unity ${target} UNITY_BUILD)
  if(_unity)
    get_target_property(_batch ${target} UNITY_BUILD_BATCH_SIZE)
    if(_batch GREATER 0)
      math(EXPR _count "(${_count} + ${_batch} - 1) / ${_batch}")
    endif()
  endif()
  if(_count LESS NALOSCAN_PCH_MIN_SOURCES)
    return()
  endif()
  set(_headers ${_NALOSCAN_PCH_DIR}/NaloScanPchStd.h)
  if(test)
    list(APPEND _headers ${_NALOSCAN_PCH_DIR}/NaloScanPchTest.h)
  endif()
  list(TRANSFORM _headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM _headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()

# Batches for <target>: see above. Called by the helpers.
function(naloscan_unity target)
  cmake_parse_arguments(ARG "NO_UNITY" "" "UNITY_EXCLUDE" ${ARGN})
  if(NOT NALOSCAN_UNITY OR ARG_NO_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${NALOSCAN_UNITY_BATCH})
  # GCC warns about a class with a member of a type from an unnamed
  # namespace unless the class is in the main file; in a batch every .cpp
  # is an included file, so the warning would fire for classes that are
  # private to their .cpp.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(_ex IN LISTS ARG_UNITY_EXCLUDE)
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_ex} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

function(naloscan_library name)
  cmake_parse_arguments(ARG "UI;NO_UNITY" "" "DEPS;EXCLUDE;EXTRA;UNITY_EXCLUDE" ${ARGN})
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
  _naloscan_widget_folder(_widgets)
  if(_widgets AND NALOSCAN_UI_OPTIONS)
    separate_arguments(_ui_options UNIX_COMMAND "${NALOSCAN_UI_OPTIONS}")
    target_compile_options(${target} PRIVATE ${_ui_options})
  endif()
  if(ARG_NO_UNITY)
    naloscan_unity(${target} NO_UNITY)
  else()
    naloscan_unity(${target} UNITY_EXCLUDE ${ARG_UNITY_EXCLUDE})
  endif()
  naloscan_precompile(${target})
  if(ARG_UI)
    set_property(GLOBAL APPEND PROPERTY NALOSCAN_UI_LIBS ${target})
  else()
    set_property(GLOBAL APPEND PROPERTY NALOSCAN_CORE_LIBS ${target})
  endif()
endfunction()

function(naloscan_test module)
  cmake_parse_arguments(ARG "GL;OWN_DISPLAY;SERIAL;NO_UNITY" "TIMEOUT;SHARDS" "DEPS;UNITY_EXCLUDE" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${module})
  add_executable(${target} ${_src})
  if(ARG_NO_UNITY)
    naloscan_unity(${target} NO_UNITY)
  else()
    naloscan_unity(${target} UNITY_EXCLUDE ${ARG_UNITY_EXCLUDE})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock Qt5::Test naloscan_testsupport)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${NALOSCAN_RUNTIME_DIR})
  naloscan_warnings(${target})
  # GCC 12 at -O1 reports its own std::regex and std::function internals as
  # maybe-uninitialized; tests use std::regex freely.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  naloscan_sanitize(${target})
  if(NALOSCAN_TEST_OPTIONS)
    separate_arguments(_test_options UNIX_COMMAND "${NALOSCAN_TEST_OPTIONS}")
    target_compile_options(${target} PRIVATE ${_test_options})
  endif()
  naloscan_precompile(${target} TEST)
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
  # delivering frames): no two of them (nor two program roads) run at once,
  # and they start before the others (the roads' lock, tests/ui/e2e).
  if(ARG_SERIAL)
    set(_lock naloscan_live)
    set(_lock_cost ${NALOSCAN_LIVE_COST})
  else()
    set(_lock "")
    set(_lock_cost 0)
  endif()
  # By default one process runs many cases: a sanitized test process spends
  # 2-3 s starting (about 200 shared libraries) and ending (the leak
  # check), so one process per case spends most of the test run starting
  # processes.
  if(NALOSCAN_TEST_PER_CASE)
    if(NOT ARG_TIMEOUT)
      set(ARG_TIMEOUT 300)
    endif()
    set(_lock_property)
    if(_lock)
      set(_lock_property RESOURCE_LOCK ${_lock})
    endif()
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${NALOSCAN_RUNTIME_DIR}
      PROPERTIES LABELS "${_labels}" ENVIRONMENT "${_env}" TIMEOUT ${ARG_TIMEOUT} ${_lock_property}
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST)
  else()
    # A test that sets its own timeout is a long one: it starts first, so
    # that it does not run on alone at the end of a parallel run.
    set(_cost ${_lock_cost})
    if(ARG_TIMEOUT)
      math(EXPR _cost "${_cost} + ${ARG_TIMEOUT}")
    endif()
    if(NOT ARG_TIMEOUT OR ARG_TIMEOUT LESS 1800)
      set(ARG_TIMEOUT 1800)
    endif()
    set(_command $<TARGET_FILE:${target}> --gtest_brief=1)
    if(ARG_OWN_DISPLAY)
      find_package(Python3 COMPONENTS Interpreter REQUIRED)
      set(_command ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/support/xvfb.py 1920x1080 ${_command})
    endif()
    if(NOT _lock)
      set(_command ${NALOSCAN_BESIDE_LIVE} ${_command})
    endif()
    math(EXPR _last "${ARG_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
      if(ARG_SHARDS GREATER 1)
        set(_name ${target}/${_shard})
        set(_shard_env "${_env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_shard}")
      else()
        set(_name ${target})
        set(_shard_env "${_env}")
      endif()
      add_test(NAME ${_name} COMMAND ${_command} WORKING_DIRECTORY ${NALOSCAN_RUNTIME_DIR})
      set_tests_properties(${_name} PROPERTIES
        LABELS "${_labels}" ENVIRONMENT "${_shard_env}" TIMEOUT ${ARG_TIMEOUT} COST ${_cost})
      if(_lock)
        set_tests_properties(${_name} PROPERTIES RESOURCE_LOCK ${_lock})
      endif()
    endforeach()
  endif()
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

# Qt's moc runs only for targets whose sources need it. With AUTOMOC on, a
# target gets an autogen step and a mocs_compilation.cpp even when moc has
# nothing to do: that file is then empty, but it still compiles with the
# target's precompiled header (about half a second under the sanitizers),
# for some two hundred targets. A target keeps AUTOMOC when one of its
# sources, or a header beside a source with the same base name (the files
# AUTOMOC scans), names a macro moc handles or includes a moc output, and
# when a source cannot be read here (generated, or a generator expression).
# A class that needs moc in a target that lost it fails to link (its
# meta-object is undefined), never silently. Called once, after every
# target is defined.
function(_naloscan_needs_moc file out_var)
  get_property(_known GLOBAL PROPERTY "_NALOSCAN_MOC_${file}" SET)
  if(_known)
    get_property(_needs GLOBAL PROPERTY "_NALOSCAN_MOC_${file}")
  elseif(NOT EXISTS "${file}")
    set(_needs OFF)
  else()
    file(STRINGS "${file}" _hits LIMIT_COUNT 1
      REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#[ \t]*include[ \t]*[\"<](.*/)?(moc_[^\"<>]*|[^\"<>]*\\.moc)[\">]")
    if(_hits)
      set(_needs ON)
    else()
      set(_needs OFF)
    endif()
    set_property(GLOBAL PROPERTY "_NALOSCAN_MOC_${file}" ${_needs})
  endif()
  set(${out_var} ${_needs} PARENT_SCOPE)
endfunction()

function(_naloscan_target_needs_moc target out_var)
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_sources ${target} SOURCES)
  set(${out_var} ON PARENT_SCOPE)
  if(NOT _sources)
    set(${out_var} OFF PARENT_SCOPE)
    return()
  endif()
  foreach(_s IN LISTS _sources)
    if(_s MATCHES "\\$<")
      return()
    endif()
    get_filename_component(_path "${_s}" ABSOLUTE BASE_DIR "${_dir}")
    if(NOT EXISTS "${_path}")
      return()
    endif()
    set(_files "${_path}")
    if(_path MATCHES "\\.(cpp|cxx|cc|c\\+\\+)$")
      get_filename_component(_base "${_path}" NAME_WE)
      get_filename_component(_parent "${_path}" DIRECTORY)
      foreach(_ext h hpp hxx hh)
        list(APPEND _files "${_parent}/${_base}.${_ext}" "${_parent}/${_base}_p.${_ext}")
      endforeach()
    elseif(NOT _path MATCHES "\\.(h|hpp|hxx|hh)$")
      continue()
    endif()
    foreach(_f IN LISTS _files)
      _naloscan_needs_moc("${_f}" _needs)
      if(_needs)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out_var} OFF PARENT_SCOPE)
endfunction()

function(naloscan_automoc_where_needed)
  set(_dirs ${PROJECT_SOURCE_DIR})
  while(_dirs)
    list(POP_FRONT _dirs _d)
    get_property(_subs DIRECTORY ${_d} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_subs})
    get_property(_targets DIRECTORY ${_d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t IN LISTS _targets)
      get_target_property(_type ${_t} TYPE)
      if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(_automoc ${_t} AUTOMOC)
      if(NOT _automoc)
        continue()
      endif()
      _naloscan_target_needs_moc(${_t} _needs)
      if(NOT _needs)
        set_target_properties(${_t} PROPERTIES AUTOMOC OFF)
      endif()
    endforeach()
  endwhile()
endfunction()
