# Shared build settings and the helpers every folder uses.

set(TRAMVUE_BIN_DIR ${CMAKE_BINARY_DIR}/bin)        # the program folder
set(TRAMVUE_TEST_DIR ${CMAKE_BINARY_DIR}/tests)     # test programs, kept out of the program folder
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${TRAMVUE_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${TRAMVUE_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Libraries and plug-ins lie beside the program and find each other there.
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# The optimised tree's debug information is the line tables that a crash's or
# a sanitizer's stack needs (function names, files and lines): full -g costs a
# third more compile time in every unit, for the variables a debugger shows.
# Set TRAMVUE_DEBUG_INFO to -g for a tree to step through in a debugger. (The
# package strips both.)
set(TRAMVUE_DEBUG_INFO -g1 CACHE STRING "Debug information of the optimised (RelWithDebInfo) build")
add_compile_options($<$<CONFIG:RelWithDebInfo>:${TRAMVUE_DEBUG_INFO}>)

# The gold linker, where the toolchain has it, links in a third of the time of
# the default one. Libraries keep finding each other through RUNPATH, as with
# the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold TRAMVUE_HAVE_GOLD)
option(TRAMVUE_GOLD "Link with the gold linker" ${TRAMVUE_HAVE_GOLD})
if(TRAMVUE_GOLD)
  add_link_options(-fuse-ld=gold -Wl,--enable-new-dtags)
endif()

if(TRAMVUE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # A debug build under the sanitizers runs at -O1: several times faster than
  # -O0 and still with every check and a readable stack in each report. Its
  # debug information is the line tables that the reports' stacks need, which
  # costs far less to compile than -g; set TRAMVUE_SANITIZE_DEBUG_INFO to -g
  # for a tree to step through in a debugger.
  set(TRAMVUE_SANITIZE_DEBUG_INFO -g1 CACHE STRING "Debug information of the sanitizer build")
  add_compile_options($<$<CONFIG:Debug>:-O1> $<$<CONFIG:Debug>:${TRAMVUE_SANITIZE_DEBUG_INFO}>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang (scripts/build.sh takes it for this tree where the machine has it)
    # links its sanitizer runtime into each program by default, which leaves
    # the libraries and plug-ins, linked with --no-undefined, without it. Every
    # module links the shared runtime instead, as with gcc, and finds it in
    # clang's own folder.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE _tramvue_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_tramvue_asan_dir "${_tramvue_asan_runtime}" DIRECTORY)
    if(NOT EXISTS "${_tramvue_asan_runtime}")
      message(FATAL_ERROR "clang's AddressSanitizer runtime is missing (Debian: libclang-rt-14-dev)")
    endif()
    add_link_options(-shared-libasan "LINKER:-rpath,${_tramvue_asan_dir}")
  endif()
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # A class declared as a struct elsewhere (the engine's C handles) only
  # matters to the Microsoft ABI.
  add_compile_options(-Wno-mismatched-tags)
endif()

if(TRAMVUE_TSAN)
  if(TRAMVUE_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer are built in trees of their own")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the ThreadSanitizer tree builds with clang (scripts/build.sh --tsan chooses it)")
  endif()
  # clang links its static ThreadSanitizer runtime into each program (its
  # shared one crashes at start with clang 14) and exports the runtime's
  # entry points from it; the libraries and plug-ins find them there, so they
  # are linked without --no-undefined (tramvue_tsan_libraries below).
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # As the sanitizer tree: -O1 with line tables, for speed with readable stacks.
  add_compile_options($<$<CONFIG:Debug>:-O1> $<$<CONFIG:Debug>:-g1>)
  # Every test stops at its first report, which fails it, and sees the
  # suppressions of the outside libraries, however CTest is started. (A
  # property of its own: a test's ENVIRONMENT holds one variable here.)
  set(TRAMVUE_TSAN_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=set:halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/cmake/TsanSuppressions.txt")
endif()

# tests-<area>: the test programs of one CTest label, with what they run (their
# dependencies), so that a tree can build only the areas it tests.
function(tramvue_label_targets)
  get_property(labels GLOBAL PROPERTY TRAMVUE_TEST_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(programs GLOBAL PROPERTY TRAMVUE_TESTS_${label})
    add_custom_target(tests-${label})
    add_dependencies(tests-${label} ${programs})
  endforeach()
endfunction()

# program: what scripts/run.sh starts, and no more: the program with its
# libraries, plug-ins and data, and fixturegen for its sample card (the tests,
# benchmarks and gallery come with the whole tree). Folders name their parts
# with tramvue_program_parts.
function(tramvue_program_parts)
  set_property(GLOBAL APPEND PROPERTY TRAMVUE_PROGRAM_PARTS ${ARGN})
endfunction()

function(tramvue_program_target)
  get_property(parts GLOBAL PROPERTY TRAMVUE_PROGRAM_PARTS)
  add_custom_target(program)
  if(parts)
    add_dependencies(program ${parts})
  endif()
endfunction()

# Every shared library and plug-in of the ThreadSanitizer tree leaves the
# runtime's symbols to the program that loads it.
function(tramvue_tsan_libraries)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(options ${target} LINK_OPTIONS)
      if((type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY") AND options)
        list(REMOVE_ITEM options -Wl,--no-undefined)
        set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
endfunction()

include(GoogleTest)

# What a test that plays against the wall clock asks of CTest (see REALTIME below).
# They take turns (one such program at a time) beside the other tests, and
# count for two processors. They start first (COST): left in their order, they
# came last and ran one after another, for minutes, while the other processors
# stood idle. First, they run while CI builds the next tree behind the tests
# at the lowest priority, which takes the processors they leave and gives them
# back at once.
set(TRAMVUE_REALTIME_TEST_PROPERTIES RESOURCE_LOCK realtime PROCESSORS 2 COST 1000)
# A test that plays in real time cannot decode in time beside a conversion
# (under the sanitizers the program runs several times slower), and its sound
# comes with gaps. So every other test runs at the lowest nice value
# (TRAMVUE_BESIDE_REALTIME, put in front of its command), and one playing gets
# the processors at once when it needs them while the others take what it
# leaves: run alone instead, the real-time tests kept a two-processor machine
# more than half idle for five minutes under the sanitizers (about 100
# processor seconds in 323 s), and in the normal tree, where four tests at once
# were often all waiting on the wall clock, 200 processor seconds of its 650 s.
set(TRAMVUE_BESIDE_REALTIME nice -n 19)

# Runs the tests of the program TARGET with TRAMVUE_BESIDE_REALTIME in front
# (CTest puts a target's CROSSCOMPILING_EMULATOR in front of its tests' commands).
function(tramvue_beside_realtime target)
  if(TRAMVUE_BESIDE_REALTIME)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${TRAMVUE_BESIDE_REALTIME}")
  endif()
endfunction()

# tramvue_add_gtest(NAME LABEL area [REALTIME | CLOCKED] [COST n] SOURCES ... LIBS ...)
# One GoogleTest program, its cases registered with CTest under the area's label.
# REALTIME: its cases play sound or pictures against the wall clock; they run one
# such program at a time and count for two processors (and every other test
# but the CLOCKED ones runs at a lower priority), so that a loaded
# machine still gives them the time they play in.
# CLOCKED: its cases wait on the wall clock for short spans, against fake
# recordings, and judge what came by then and in what order: they run beside
# the others without taking turns, but at the normal priority, not below the
# busy tests, so that the player's threads and the case's calls keep the
# timing a quiet machine gives them.
# COST: as TRAMVUE_TEST_COST below, for one program of a folder whose others are short.
function(tramvue_add_gtest name)
  cmake_parse_arguments(T "REALTIME;CLOCKED" "LABEL;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "test ${name} needs a LABEL")
  endif()
  add_executable(${name} ${T_SOURCES})
  # Each area's test programs, for its tests-<area> target (tramvue_label_targets).
  set_property(GLOBAL APPEND PROPERTY TRAMVUE_TEST_LABELS ${T_LABEL})
  set_property(GLOBAL APPEND PROPERTY TRAMVUE_TESTS_${T_LABEL} ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TRAMVUE_TEST_DIR}
                        BUILD_RPATH "${TRAMVUE_BIN_DIR}")
  target_compile_definitions(${name} PRIVATE
    TRAMVUE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TRAMVUE_BIN_DIR="${TRAMVUE_BIN_DIR}")
  set(turn)
  if(T_REALTIME)
    set(turn ${TRAMVUE_REALTIME_TEST_PROPERTIES})
  else()
    if(NOT T_CLOCKED)
      tramvue_beside_realtime(${name})
    endif()
    if(T_COST)
      set(turn COST ${T_COST})
    elseif(DEFINED TRAMVUE_TEST_COST)
      # A folder whose cases each take long sets TRAMVUE_TEST_COST: they start
      # before the short ones, which then fill the processors at the end, where
      # a long case left last would run on alone.
      set(turn COST ${TRAMVUE_TEST_COST})
    endif()
  endif()
  # The cases are listed as the program is linked, beside the build's other
  # steps: listed when CTest starts, the programs of a fresh tree started one
  # after another for a minute under the sanitizers while the other processors
  # stood idle. Listing starts the program: under the sanitizers on a loaded
  # machine that can take far longer than the default five seconds.
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 300
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT QT_QPA_PLATFORM=offscreen ${TRAMVUE_TSAN_TEST_PROPERTIES} ${turn})
endfunction()

# tramvue_add_plugin(NAME SOURCES ...): a recording-format plug-in, fendra_<family>.so in the program folder.
function(tramvue_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# Batched (unity) builds. Most of a widget library's compile time goes into the
# same Qt headers, read once per source. Static libraries over Qt compile their
# sources in one batch (UNITY_BUILD), which reads those headers once.
# (They also share precompiled Qt headers, above.)
# Every other library, plug-in and program compiles its sources in batches of
# TRAMVUE_UNITY_BATCH: the standard library's headers are read, and the
# templates each source uses are made and optimised, once a batch rather than
# once a source (the three trees CI builds from nothing: 3,002 -> 2,356 processor
# seconds). Batches of sixteen still keep two processors busy.
# Sources that cannot share a batch, because they give the same name to a
# helper in their anonymous namespaces, are kept apart with
# SKIP_UNITY_BUILD_INCLUSION; a library sets UNITY_BUILD OFF to stay out.
option(TRAMVUE_UNITY "Compile the libraries and programs in batches" ON)
set(TRAMVUE_UNITY_BATCH 16 CACHE STRING "Sources a batch of a library or program not over Qt")
if(TRAMVUE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch each source is included by the batch's own: gcc then takes a
  # test fixture of the source's anonymous namespace for a header's, and warns
  # that the tests derived from it have internal linkage, as they do anyway.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# The test programs' own sources (not the code they test, which keeps the
# tree's flags) compile unoptimised, with line tables only in the optimised
# trees: GoogleTest's expansions take a fraction of the time to compile, a
# failure still names its file and line, and what the tests time is the code
# under test. Under the sanitizers they keep every check: the checks' code is
# what makes an optimised test source slow to compile (about twice as slow as
# at -O0), and the code under test keeps the tree's -O1.
if(TRAMVUE_SANITIZE OR TRAMVUE_TSAN)
  set(TRAMVUE_SANITIZE_TEST_CODE_FLAGS -O0 CACHE STRING
      "Compile flags of the test programs' own sources under the sanitizers (empty: the tree's flags)")
  set(_tramvue_test_code_flags "${TRAMVUE_SANITIZE_TEST_CODE_FLAGS}")
else()
  set(TRAMVUE_TEST_CODE_FLAGS -O0 -g1 CACHE STRING
      "Compile flags of the test programs' own sources in optimised builds (empty: the tree's flags)")
  set(_tramvue_test_code_flags "$<$<NOT:$<CONFIG:Debug>>:${TRAMVUE_TEST_CODE_FLAGS}>")
endif()

# Precompiled headers. Every unit of a test program reads GoogleTest or Qt's
# test and widget headers, every unit of a library over Qt reads Qt's widget
# headers: most of each unit's compile time. One precompiled copy serves each
# kind of unit, made by a target of its own with the same options (a compiler
# that finds a copy made with other options refuses it: clang fails the unit,
# gcc reads the headers instead and warns). Measured, clang compiles a unit
# with its copy in about half the time; gcc gains a fifth on GoogleTest's
# headers, and on Qt's half of a widget test's unit, two fifths of a widget
# library's batch and three quarters of its moc unit.
option(TRAMVUE_PCH "Share precompiled GoogleTest and Qt headers between the units of one kind" ON)

set(TRAMVUE_PCH_GTEST <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstdio> <cstdlib> <cstring> <fstream>
    <functional> <map> <memory> <set> <sstream> <string> <thread> <vector>)
set(TRAMVUE_PCH_QTEST <QApplication> <QDir> <QImage> <QLabel> <QPainter> <QPushButton> <QTemporaryDir> <QTest>
    <QTimer> <QWidget> <cstring> <functional> <memory> <string> <vector>)
set(TRAMVUE_PCH_QT <QApplication> <QDialog> <QFileInfo> <QImage> <QLabel> <QLineEdit> <QMouseEvent> <QPainter>
    <QPushButton> <QString> <QTimer> <QTreeWidget> <QWidget> <algorithm> <functional> <string> <vector>)

# A target that only makes a precompiled copy of HEADERS for others to reuse.
function(_tramvue_pch_holder name)
  cmake_parse_arguments(H "" "" "HEADERS;LIBS;INCLUDES;DEFINES;OPTIONS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers that other targets reuse.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  target_include_directories(${name} PRIVATE ${H_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${H_DEFINES})
  target_compile_options(${name} PRIVATE ${H_OPTIONS} -pthread)
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
endfunction()

# The holders, one for each kind of unit: a test program's with GoogleTest, a
# widget test program's (QtTest), a library's over Qt's widgets. Test programs
# compile as position-independent code as the libraries do, and every unit
# that reuses a copy with POSIX threads, so that units whose libraries ask for
# these (Qt, SDL) and units whose libraries do not share one copy.
# QtTest's macros that name the test's own folders are left out of the copy:
# nothing here looks for test data through them. gcc refuses a copy whose
# headers use a macro that the unit defines and the copy did not: its copy
# leaves QtTest's headers, which use those folder macros, to each unit.
function(_tramvue_pch_holders)
  _tramvue_pch_holder(tramvue_pch_gtest HEADERS ${TRAMVUE_PCH_GTEST} LIBS GTest::gtest Threads::Threads
                      OPTIONS "${_tramvue_test_code_flags}")
  if(NOT TRAMVUE_TSAN)
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  endif()
endfunction()

# The holder of KIND (qtest: a widget test program's, qt: a library's) whose
# copy units with DEFINES, their folder's definitions, reuse; made once. gcc
# refuses a copy made without a macro that Qt's headers use and the unit
# defines: the program's folders leave out qDebug's output, and get a copy
# of their own. (The ThreadSanitizer tree has no Qt.)
function(_tramvue_qt_pch_holder kind defines out)
  set(name tramvue_pch_${kind})
  if(defines)
    string(MD5 key "${defines}")
    string(SUBSTRING ${key} 0 8 key)
    string(APPEND name _${key})
  endif()
  if(NOT TARGET ${name})
    if(kind STREQUAL "qtest")
      set(headers ${TRAMVUE_PCH_QTEST})
      if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        list(REMOVE_ITEM headers <QTest>)
      endif()
      _tramvue_pch_holder(${name} HEADERS ${headers} LIBS Qt6::Widgets
                          INCLUDES $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>
                          DEFINES QT_TESTLIB_LIB ${defines} OPTIONS "${_tramvue_test_code_flags}")
    else()
      _tramvue_pch_holder(${name} HEADERS ${TRAMVUE_PCH_QT} LIBS Qt6::Widgets DEFINES ${defines})
    endif()
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# TRUE in OUT when TARGET links ITEM, itself or through what it links.
function(_tramvue_links_to target item out)
  set(queue ${target})
  set(seen)
  while(queue)
    list(POP_FRONT queue t)
    if(t STREQUAL item)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    set(libs)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(more ${t} ${property})
      if(more)
        list(APPEND libs ${more})
      endif()
    endforeach()
    list(TRANSFORM libs REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
    list(APPEND queue ${libs})
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The holder whose copy TARGET's units reuse, or none.
function(_tramvue_pch_for target out)
  set(holder)
  get_target_property(type ${target} TYPE)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST libs)
    set(holder tramvue_pch_gtest)
  elseif(NOT TRAMVUE_TSAN)
    set(kind)
    if(type STREQUAL "EXECUTABLE" AND "Qt6::Test" IN_LIST libs)
      set(kind qtest)
    elseif(type STREQUAL "STATIC_LIBRARY")
      _tramvue_links_to(${target} Qt6::Widgets widgets)
      if(widgets)
        set(kind qt)
      endif()
    endif()
    if(kind)
      set(defines)
      if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        get_target_property(dir ${target} SOURCE_DIR)
        get_property(defines DIRECTORY ${dir} PROPERTY COMPILE_DEFINITIONS)
      endif()
      _tramvue_qt_pch_holder(${kind} "${defines}" holder)
    endif()
  endif()
  set(${out} ${holder} PARENT_SCOPE)
endfunction()

# moc reads every header that a header it reads includes, down to the C++
# library's, for macros that no class of ours needs: most of AUTOMOC's time.
# Run without the compiler's own include folders, it reads ours and Qt's and
# writes the same code (compared file by file) in less than half the time.
# The wrapper that leaves those folders out, or nothing where Qt is not used.
function(_tramvue_moc_wrapper out)
  set(${out} "" PARENT_SCOPE)
  if(TRAMVUE_TSAN)
    return()
  endif()
  find_package(Qt6 QUIET COMPONENTS Core)
  if(NOT TARGET Qt6::moc)
    return()
  endif()
  get_target_property(moc Qt6::moc LOCATION)
  set(skip ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  list(TRANSFORM skip PREPEND "-I")
  list(JOIN skip "|" skip)
  set(wrapper ${CMAKE_BINARY_DIR}/moc/moc)
  file(CONFIGURE OUTPUT ${wrapper} @ONLY CONTENT [=[#!/bin/sh
# moc without the compiler's own include folders (cmake/Tramvue.cmake says why).
for arg do
  shift
  case "$arg" in
    @skip@) ;;
    *) set -- "$@" "$arg" ;;
  esac
done
exec "@moc@" "$@"
]=])
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  set(${out} ${wrapper} PARENT_SCOPE)
endfunction()

# Every target of the tree below DIR, folder by folder: the test programs'
# flags, the shared precompiled headers, moc without the compiler's folders,
# the batches.
function(_tramvue_walk_targets dir moc_wrapper)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(automoc ${target} AUTOMOC)
    get_property(unity_set TARGET ${target} PROPERTY UNITY_BUILD SET)
    if(automoc AND moc_wrapper)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${moc_wrapper})
    endif()
    set(test_program FALSE)
    if(type STREQUAL "EXECUTABLE" AND ("GTest::gtest" IN_LIST libs OR "Qt6::Test" IN_LIST libs))
      set(test_program TRUE)
    endif()
    if(test_program AND _tramvue_test_code_flags)
      target_compile_options(${target} PRIVATE "${_tramvue_test_code_flags}")
    endif()
    if(TRAMVUE_PCH AND NOT target MATCHES "^tramvue_pch_")
      _tramvue_pch_for(${target} holder)
      if(holder)
        if(test_program)
          target_compile_options(${target} PRIVATE -fPIC)
        endif()
        target_compile_options(${target} PRIVATE -pthread)
        target_precompile_headers(${target} REUSE_FROM ${holder})
      endif()
    endif()
    if(TRAMVUE_UNITY AND type STREQUAL "STATIC_LIBRARY" AND libs AND NOT unity_set)
      # Over Qt: it links Qt, or a library over Qt, itself.
      get_property(over_qt GLOBAL PROPERTY TRAMVUE_OVER_QT)
      list(APPEND over_qt "Qt6::.*")
      list(JOIN over_qt "|" pattern)
      list(FILTER libs INCLUDE REGEX "^(${pattern})$")
      if(automoc OR libs)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
        set_property(GLOBAL APPEND PROPERTY TRAMVUE_OVER_QT ${target})
        set(unity_set TRUE)
      endif()
    endif()
    if(TRAMVUE_UNITY AND NOT unity_set AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TRAMVUE_UNITY_BATCH})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tramvue_walk_targets(${sub} "${moc_wrapper}")
  endforeach()
endfunction()

# Called once the whole tree is read (see the top-level CMakeLists.txt).
function(tramvue_batch_sources)
  if(TRAMVUE_PCH)
    _tramvue_pch_holders()
  endif()
  _tramvue_moc_wrapper(moc_wrapper)
  _tramvue_walk_targets(${CMAKE_SOURCE_DIR} "${moc_wrapper}")
endfunction()
