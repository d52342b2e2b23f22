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
