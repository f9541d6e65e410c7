# What `cmake --install` puts where, and the Debian package built from it
# (scripts/package-deb.sh): the program, its menu entry and AppStream
# metadata, its icon at every hicolor size (drawn by tools/make_images.py),
# the man page, the copyright file and changelog, and the demo world that
# "tessel --demo" starts, with its sounds.
include(GNUInstallDirs)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TESSEL_ICON_SIZES 16 24 32 48 64 128 256)
set(icon_files "")
foreach(size ${TESSEL_ICON_SIZES})
  list(APPEND icon_files ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/tessel.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_images.py --icons ${CMAKE_BINARY_DIR}/icons
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_images.py
  COMMENT "Drawing the desktop icon")
# Man pages are installed compressed, as Debian's policy asks.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tessel.6.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/tessel.6 > ${CMAKE_BINARY_DIR}/tessel.6.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/tessel.6)
# So is the changelog, where Debian's tools look for it.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog)
add_custom_target(tessel_desktop_files ALL DEPENDS ${icon_files} ${CMAKE_BINARY_DIR}/tessel.6.gz
                  ${CMAKE_BINARY_DIR}/changelog.gz)

# The demo world's sounds, made once at build time: "tessel --demo" serves
# them to the client's own sound pack updater, so playing the demo needs
# neither sox nor oggenc.
find_program(TESSEL_SOX sox)
find_program(TESSEL_OGGENC oggenc)
set(demo_sounds ${CMAKE_BINARY_DIR}/demo-sounds)
if(TESSEL_SOX AND TESSEL_OGGENC)
  add_custom_command(OUTPUT ${demo_sounds}/.made
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${demo_sounds}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-demo-sounds.sh ${demo_sounds}
    COMMAND ${CMAKE_COMMAND} -E touch ${demo_sounds}/.made
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-demo-sounds.sh
    COMMENT "Making the demo world's sounds")
  add_custom_target(tessel_demo_sounds ALL DEPENDS ${demo_sounds}/.made)
else()
  message(WARNING "sox or oggenc not found (scripts/install-deps.sh installs them): tessel --demo will have no sounds")
endif()

# Debian keeps games in /usr/games (scripts/package-deb.sh says so); the
# demo world is found from either place.
set(TESSEL_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the program is installed, under the prefix")
install(TARGETS tessel RUNTIME DESTINATION ${TESSEL_INSTALL_BINDIR})
# The compiler's version notes are of no use in an installed program.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TESSEL_INSTALL_BINDIR}/tessel\")")
# The menu entry and the description software centres list, under one id.
install(FILES ${PROJECT_SOURCE_DIR}/data/net.karthem.tessel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/net.karthem.tessel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(size ${TESSEL_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/tessel.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/tessel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/data/tessel.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tessel)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tests/e2e/demo_world.py ${PROJECT_SOURCE_DIR}/tests/e2e/soundpack_server.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tessel)
if(TARGET tessel_demo_sounds)
  install(DIRECTORY ${demo_sounds}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tessel/sounds PATTERN .made EXCLUDE)
endif()

set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessel developers")
set(CPACK_PACKAGE_CONTACT "Tessel developers <tessel@karthem.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for Karthem, a text-based multiplayer online game")
# The summary is the first line; CPack indents these lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessel connects to the Karthem game server over TLS and shows the game's
coloured text in a scrollback, with a command line, keypad walking,
function-key aliases, status bars, channel tabs, popup windows and sound
effects driven by the data the server sends with the text. With --demo it
plays a small bundled demo world on this computer.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.karthem.net/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies come from dpkg-shlibdeps, from what the program
# actually links; the demo world needs an interpreter and the openssl command,
# File / Open Log Folder the desktop's xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The client checks game servers against the system's authorities.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# python3 and openssl for the demo world; the speech service for "Speak
# Game Text" (without it speech says why and stays off); xdg-open for
# File / Open Log Folder.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, openssl, speech-dispatcher, speech-dispatcher-espeak-ng, xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
