# Installation and the Debian package. `cmake --install` lays the program out
# under the prefix: the program, its libraries and the recording-format
# plug-ins side by side in lib/tramvue (they find each other through $ORIGIN
# and the engine's own folder), the read-only data in share/tramvue (found as
# ../../share/tramvue from the program), a launcher in bin, the desktop entry,
# the icon and the MIME package. Tools and tests are not installed.
include(GNUInstallDirs)

set(TRAMVUE_INSTALL_LIBDIR lib/tramvue)
set(TRAMVUE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tramvue)
# The recording extensions the program opens (as its association dialog lists them).
set(TRAMVUE_MIME_EXTENSIONS .264 .avi .grec .h264 .mdv)
# New recording families join here.
set(TRAMVUE_PLUGIN_TARGETS fendra_amber fendra_basalt fendra_cobalt fendra_dune fendra_ember fendra_flint)

foreach(target Tramvue zentrik lumora ${TRAMVUE_PLUGIN_TARGETS})
  if(NOT TARGET ${target})
    message(FATAL_ERROR "install: target ${target} is missing")
  endif()
endforeach()

# What is installed is built with the RUNPATH it is installed with ($ORIGIN):
# one that CMake rewrites at install time is padded in the build tree with an
# empty entry, which the loader takes for the current folder.
set_target_properties(Tramvue zentrik lumora ${TRAMVUE_PLUGIN_TARGETS} PROPERTIES BUILD_WITH_INSTALL_RPATH TRUE)

install(TARGETS Tramvue zentrik lumora ${TRAMVUE_PLUGIN_TARGETS}
  RUNTIME DESTINATION ${TRAMVUE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${TRAMVUE_INSTALL_LIBDIR})

# Read-only data as the build lays it out in the program folder (the theme
# is drawn at build time).
install(DIRECTORY ${TRAMVUE_BIN_DIR}/language ${TRAMVUE_BIN_DIR}/Theme DESTINATION ${TRAMVUE_INSTALL_DATADIR})
install(FILES ${TRAMVUE_BIN_DIR}/Player.ini ${TRAMVUE_BIN_DIR}/LOG.INI ${TRAMVUE_BIN_DIR}/UIStyle.ini
  DESTINATION ${TRAMVUE_INSTALL_DATADIR})

# The launcher: a relative link, so the tree can move as a whole.
set(launcher ${CMAKE_BINARY_DIR}/package/tramvue)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
file(CREATE_LINK ../${TRAMVUE_INSTALL_LIBDIR}/Tramvue ${launcher} SYMBOLIC)
install(FILES ${launcher} DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop entry and MIME package, written by the association code itself.
set(desktop_file ${CMAKE_BINARY_DIR}/package/tramvue.desktop)
set(mime_file ${CMAKE_BINARY_DIR}/package/tramvue.xml)
add_custom_command(OUTPUT ${desktop_file} ${mime_file}
  COMMAND tramvue_assocgen ${CMAKE_SOURCE_DIR}/data/tramvue.desktop.in ${desktop_file} ${mime_file}
          ${TRAMVUE_MIME_EXTENSIONS}
  DEPENDS tramvue_assocgen ${CMAKE_SOURCE_DIR}/data/tramvue.desktop.in
  COMMENT "Writing the desktop entry and the MIME package")
add_custom_target(tramvue_package_files ALL DEPENDS ${desktop_file} ${mime_file})
install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${mime_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${TRAMVUE_BIN_DIR}/Theme/icons/tramvue.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# The Debian package: tramvue_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tramvue)
set(CPACK_PACKAGE_VENDOR "Tramvue")
set(CPACK_PACKAGE_CONTACT "Tramvue developers <tramvue@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Player for the recordings of vehicle-mounted DVRs")
set(CPACK_PACKAGE_DESCRIPTION "Plays, searches and converts the recordings of vehicle-mounted DVRs, with maps, speed and sensor curves and printed reports.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private libraries lie beside the program; dpkg-shlibdeps finds them there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TRAMVUE_BIN_DIR})
# The interface is Chinese by default: the CJK font is a run-time need that no
# library link shows, and so are Qt's translations of its own dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei, qt6-translations-l10n")
include(CPack)

# The package test: build the .deb, unpack it and start the unpacked program.
add_test(NAME package_install_test
  COMMAND ${TRAMVUE_BESIDE_REALTIME} ${CMAKE_SOURCE_DIR}/scripts/package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
# Packing strips and compresses every library: slow on a loaded machine.
# It starts early (COST): started last, it ran on alone at a tree's end while
# the other processor stood idle.
set_tests_properties(package_install_test PROPERTIES LABELS e2e TIMEOUT 900 PROCESSORS 2 SKIP_RETURN_CODE 77
                     COST 500)

# Every program's and library's RUNPATH, in the build tree and installed.
add_test(NAME runpath_test COMMAND ${TRAMVUE_BESIDE_REALTIME} ${CMAKE_SOURCE_DIR}/scripts/runpath_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(runpath_test PROPERTIES LABELS e2e SKIP_RETURN_CODE 77)
