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

if(TRAMVUE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # A debug build under the sanitizers runs at -O1: several times faster than
  # -O0 and still with every check and a readable stack in each report.
  add_compile_options($<$<CONFIG:Debug>:-O1>)
endif()

include(GoogleTest)

# What a test that plays against the wall clock asks of CTest (see REALTIME below).
# Under the sanitizers the program runs several times slower: such a test then
# runs alone, or it cannot decode in real time and its sound comes with gaps.
if(TRAMVUE_SANITIZE)
  set(TRAMVUE_REALTIME_TEST_PROPERTIES RUN_SERIAL TRUE)
else()
  set(TRAMVUE_REALTIME_TEST_PROPERTIES RESOURCE_LOCK realtime PROCESSORS 2)
endif()

# tramvue_add_gtest(NAME LABEL area [REALTIME] SOURCES ... LIBS ...)
# One GoogleTest program, its cases registered with CTest under the area's label.
# REALTIME: its cases play sound or pictures against the wall clock; they run one
# such program at a time and count for two processors (alone under the
# sanitizers), so that a loaded machine still gives them the time they play in.
function(tramvue_add_gtest name)
  cmake_parse_arguments(T "REALTIME" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "test ${name} needs a LABEL")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TRAMVUE_TEST_DIR}
                        BUILD_RPATH "${TRAMVUE_BIN_DIR}")
  target_compile_definitions(${name} PRIVATE
    TRAMVUE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TRAMVUE_BIN_DIR="${TRAMVUE_BIN_DIR}")
  set(realtime)
  if(T_REALTIME)
    set(realtime ${TRAMVUE_REALTIME_TEST_PROPERTIES})
  endif()
  # Listing the cases starts the program: under the sanitizers on a loaded
  # machine that can take far longer than the default five seconds.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT QT_QPA_PLATFORM=offscreen ${realtime})
endfunction()

# tramvue_add_plugin(NAME SOURCES ...): a recording-format plug-in, fendra_<family>.so in the program folder.
function(tramvue_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# Shared headers. Most of a widget test's or a widget library's compile time
# goes into the same Qt headers:
#   QtTest programs share one precompiled header of QtTest and the widget
#     classes the tests use (REUSE_FROM). A shared header only serves sources
#     compiled with the same settings, so one holder target is made per set of
#     folder definitions (app/ drops the trace output in release builds), and
#     the test folders' own paths that QtTest takes for QFINDTESTDATA, which no
#     test uses, are left out. Where the compiler finds that the header does
#     not fit, it says so (-Winvalid-pch) and reads the headers as usual.
#   Widget libraries (static, with AUTOMOC) compile their sources in batches
#     (UNITY_BUILD), which reads the headers once per batch: a precompiled
#     header costs this compiler nearly as much to load as it saves.
# GoogleTest programs spend their time in the code of the tests, not in headers.
option(TRAMVUE_PCH "Share precompiled Qt headers among the QtTest programs" ON)
option(TRAMVUE_UNITY "Compile the widget libraries in batches" ON)

set(TRAMVUE_PCH_STD <cstring> <functional> <map> <memory> <string> <vector>)
set(TRAMVUE_PCH_QT <QApplication> <QColor> <QComboBox> <QDateTime> <QDebug> <QDialog> <QDir> <QEvent>
    <QFile> <QFileInfo> <QFont> <QFontMetrics> <QHBoxLayout> <QHeaderView> <QImage> <QKeyEvent>
    <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QObject> <QPainter> <QPixmap> <QPointer>
    <QPushButton> <QRect> <QString> <QStringList> <QTimer> <QTreeWidget> <QVBoxLayout> <QWidget>)

# What QtTest defines per test folder, for QFINDTESTDATA, would make each
# folder's sources unfit for the shared header.
function(_tramvue_pch_settings target)
  target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
endfunction()

function(_tramvue_pch_holder kind defs out)
  string(MD5 hash "${kind};${defs}")
  string(SUBSTRING ${hash} 0 8 hash)
  set(holder tramvue_pch_${kind}_${hash})
  set(${out} ${holder} PARENT_SCOPE)
  if(TARGET ${holder})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${holder}.cpp)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
  file(WRITE ${source} "// Holds the precompiled header of its kind.\nint main() { return 0; }\n")
  add_executable(${holder} EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${holder} PRIVATE Qt6::Test Qt6::Widgets)
  target_precompile_headers(${holder} PRIVATE <QtTest> ${TRAMVUE_PCH_STD} ${TRAMVUE_PCH_QT})
  _tramvue_pch_settings(${holder})
  target_compile_definitions(${holder} PRIVATE ${defs})
endfunction()

# Every target of the tree below DIR, folder by folder.
function(_tramvue_pch_walk dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(defs DIRECTORY ${dir} PROPERTY COMPILE_DEFINITIONS)
  foreach(target IN LISTS targets)
    if(target MATCHES "^tramvue_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(automoc ${target} AUTOMOC)
    if(own OR reuse OR NOT libs)
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE" AND "Qt6::Test" IN_LIST libs AND TRAMVUE_PCH)
      _tramvue_pch_holder(qtest "${defs}" holder)
      target_precompile_headers(${target} REUSE_FROM ${holder})
      _tramvue_pch_settings(${target})
    elseif(type STREQUAL "STATIC_LIBRARY" AND automoc AND TRAMVUE_UNITY)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tramvue_pch_walk(${sub})
  endforeach()
endfunction()

# Called once the whole tree is read (see the top-level CMakeLists.txt).
function(tramvue_share_headers)
  _tramvue_pch_walk(${CMAKE_SOURCE_DIR})
endfunction()
