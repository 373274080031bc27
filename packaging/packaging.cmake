# What a system installs beside the program and its data: the manual page, the desktop entry, the
# icon, the AppStream metadata, the licence and changelog; and the Debian package made of them
# (CPack, see scripts/release.sh). Included from the top CMakeLists.txt for native builds.

set(ZUV_HOMEPAGE "https://zuv-intro.example.org" CACHE STRING
    "The project's web address (the AppStream metadata's homepage and screenshot)")
set(ZUV_APPSTREAM_ID "org.example.zuv_intro" CACHE STRING
    "The AppStream component id: the homepage's domain reversed")
set(ZUV_MAINTAINER "zuv developers <dev@zuv.invalid>" CACHE STRING "The package's maintainer")
set(ZUV_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

# zuv-intro.6 from the options table (hosts::ManPage), compressed as Debian keeps manual pages.
add_executable(manpage tools/manpage/main.cpp)
target_link_libraries(manpage PRIVATE zuv_hosts)
set(ZUV_MAN_PAGE ${CMAKE_BINARY_DIR}/zuv-intro.6)
add_custom_command(
  OUTPUT ${ZUV_MAN_PAGE} ${ZUV_MAN_PAGE}.gz
  COMMAND manpage ${ZUV_MAN_PAGE}
  COMMAND gzip -9nf -k ${ZUV_MAN_PAGE}
  DEPENDS manpage
  COMMENT "Writing the manual page")

# The icon: scene one's logo, sun and a caption as the program itself shows them, square as a 4:3
# monitor showed them (240x200 of mode 13h), at the hicolor theme's sizes. A caption wipes in over
# the first 40 frames of every 100: at retrace 1150 "PARTY" stands whole (from 1117 to 1179).
find_package(PNG REQUIRED)
add_executable(icon tools/icon/icon.cpp)
target_link_libraries(icon PRIVATE PNG::PNG zuv_options)
set(ZUV_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ZUV_ICON_SCREEN ${CMAKE_BINARY_DIR}/icons/scene-one.png)
set(ZUV_ICON_COMMANDS)
set(ZUV_ICONS)
foreach(size ${ZUV_ICON_SIZES})
  list(APPEND ZUV_ICON_COMMANDS COMMAND icon ${ZUV_ICON_SCREEN} 40 0 240 200 ${size}
       ${CMAKE_BINARY_DIR}/icons/${size}.png)
  list(APPEND ZUV_ICONS ${CMAKE_BINARY_DIR}/icons/${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${ZUV_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND zuv-intro --headless --data ${ZUV_DATA_DIR} --seed 1996 --keys auto --max-retraces 1151
          --screenshot 1150:${ZUV_ICON_SCREEN} > /dev/null 2>&1 || test $$? = 124
  ${ZUV_ICON_COMMANDS}
  DEPENDS icon zuv-intro zuv_data
  COMMENT "Making the icon from scene one")

# The Debian changelog, compressed as Debian keeps it.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${ZUV_PACKAGING}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${ZUV_PACKAGING}/changelog
  COMMENT "Compressing the changelog")

configure_file(${ZUV_PACKAGING}/zuv-intro.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${ZUV_APPSTREAM_ID}.metainfo.xml @ONLY)
add_custom_target(zuv_packaging ALL DEPENDS ${ZUV_MAN_PAGE}.gz ${ZUV_ICONS}
                                            ${CMAKE_BINARY_DIR}/changelog.gz)

install(FILES ${ZUV_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The desktop entry runs the program by its whole path: a desktop's PATH may lack games/.
configure_file(${ZUV_PACKAGING}/zuv-intro.desktop.in ${CMAKE_BINARY_DIR}/zuv-intro.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zuv-intro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/${ZUV_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${ZUV_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME zuv-intro.png)
endforeach()
install(FILES ${ZUV_PACKAGING}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cpack -G DEB in a Release build installed to /usr (scripts/release.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zuv-intro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZUV_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZUV_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis, then the long description (CPack indents it and marks its empty line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "1990s PC demo intro on a small exact model of its PC
A short demo intro of the 1990s as a PC with a VGA card showed it: 320x200
in 256 colours, star fields, palette fades, level bars and meters that move
with tracker music, captions wiped in line by line, and a goodbye on the
80x25 text screen.

It plays in a window with sound, or headless on a virtual clock, where it
records the run as PNG pictures and a WAV file, as an MP4 or WebM video, or
as a lossless MKV.")
include(CPack)
