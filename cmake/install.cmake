# What `make install`, `cmake --install` and the Debian package put in place, under the prefix:
# the two programs, the default driver file, the desktop entry and its icons, the AppStream
# metadata, the screensaver hack's description, the manual pages and the copyright file with
# the licence.
set(SPINCLOUD_APP_ID io.github.spincloud.spincloud)
set(SPINCLOUD_MAINTAINER "The spincloud developers <spincloud@example.org>" CACHE STRING
    "Who answers for the installed program (the Debian package's maintainer): a name and an address")

install(TARGETS spincloud spincloud-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (install --strip, the package) also drops what Debian's dh_strip drops: the
# compilers' .comment and .note sections.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program spincloud spincloud-capture)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
install(FILES bgi/EGAVGA.BGI DESTINATION ${CMAKE_INSTALL_DATADIR}/spincloud)
install(FILES data/spincloud.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${SPINCLOUD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Where Debian's xscreensaver looks for its hacks' descriptions (under the prefix /usr).
install(FILES data/spincloud.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# The licence is in the copyright file, in Debian's form.
install(FILES data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icon: a picture of the demo made by the capture tool, shrunk to each size desktops look for.
if(PNG_FOUND)
  add_executable(spincloud-icon tools/icon/main.cpp)
  target_link_libraries(spincloud-icon PRIVATE PNG::PNG spincloud_options)
  set(SPINCLOUD_ICON_SIZES 16 32 48 64 128 256)
  set(icon_picture ${PROJECT_BINARY_DIR}/icons/picture.png)
  add_custom_command(OUTPUT ${icon_picture}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons
    COMMAND ${CMAKE_COMMAND} -E env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
            $<TARGET_FILE:spincloud-capture> --seed 1 --frames 100 --out ${icon_picture}
    DEPENDS spincloud-capture
    COMMENT "Making the icon's picture with spincloud-capture")
  set(icon_files)
  foreach(size IN LISTS SPINCLOUD_ICON_SIZES)
    set(icon ${PROJECT_BINARY_DIR}/icons/${size}x${size}/spincloud.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
      COMMAND spincloud-icon ${icon_picture} ${size} ${icon}
      DEPENDS spincloud-icon ${icon_picture})
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(spincloud_icons ALL DEPENDS ${icon_files})
else()
  message(STATUS "No libpng: the icons are not made or installed")
endif()

# The manual pages, with this version, compressed as Debian has them.
find_program(GZIP gzip REQUIRED)
set(man_files)
foreach(page spincloud.1 spincloud-capture.1)
  configure_file(man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND ${GZIP} -9nf -k ${PROJECT_BINARY_DIR}/man/${page}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page})
  list(APPEND man_files ${PROJECT_BINARY_DIR}/man/${page}.gz)
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(spincloud_manual ALL DEPENDS ${man_files})

# The release notes in Debian's form, which a Debian package must carry.
configure_file(data/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
  COMMAND ${GZIP} -9nf -k ${PROJECT_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog)
add_custom_target(spincloud_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Removes what the last install put in place, by its manifest.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt -P
          ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake)
