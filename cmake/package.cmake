# `make deb`: the Debian package, made by CPack from the same install rules as `make install`, so
# there is one list of what is installed. dpkg-shlibdeps reads the libraries the programs link
# and declares the packages that hold them.

# Debian's build flags (the deb preset): what dpkg-buildflags gives with every hardening feature
# (fortified functions, stack protector, full RELRO with immediate binding), as dh would pass them.
option(SPINCLOUD_DEBIAN_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags, hardening=+all" OFF)
if(SPINCLOUD_DEBIAN_BUILDFLAGS)
  if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
    set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND dpkg-buildflags --get ${kind} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The compiler's flags go to the link too: with link-time optimisation it compiles again there.
    if(NOT kind STREQUAL CPPFLAGS)
      target_link_options(spincloud_options INTERFACE ${flags})
    endif()
    if(NOT kind STREQUAL LDFLAGS)
      target_compile_options(spincloud_options INTERFACE ${flags})
    endif()
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spincloud)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A packager names themselves: cmake -DSPINCLOUD_MAINTAINER="Name <address>" (make deb SPINCLOUD_MAINTAINER=...).
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPINCLOUD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cloud of 4096 points spinning on an emulated VGA display")
# The description's last paragraph, the capture tool's formats, is written at packaging time from
# the formats the built spincloud-capture says it writes (cmake/package_at_packaging.cmake).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A faithful port of a classic full-screen VGA demo: a cloud of 4096 points
on one of four surfaces (spiral shell, sphere, torus, spool) spins about
three axes and is drawn as single pixels on a 640x350, 16-colour display,
white near the eye and grey far away, until Escape is pressed. It opens a
window where a display server answers and draws in a terminal otherwise: in
real pixels where the terminal shows pictures (kitty's graphics, or sixel),
in braille characters elsewhere.")
set(CPACK_SPINCLOUD_CAPTURE ${PROJECT_BINARY_DIR}/spincloud-capture)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_at_packaging.cmake)

# A program in /usr/bin of the section misc is a user command, so its manual page is in section 1;
# section 6 would go with the section games and /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # spincloud_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# MP4 recordings load FFmpeg's libraries by their sonames only when asked for, so dpkg-shlibdeps
# does not see them. Suggested, not recommended: the demo records APNG without them, and they
# bring libx264 (GPL) and some 100 libraries of codecs and display drivers that a run never needs.
if(SPINCLOUD_VIDEO)
  string(REGEX MATCH "^[0-9]+" avcodec_major "${VIDEO_libavcodec_VERSION}")
  string(REGEX MATCH "^[0-9]+" avformat_major "${VIDEO_libavformat_VERSION}")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libavcodec${avcodec_major}, libavformat${avformat_major}")
endif()
# SDL draws a Wayland window's title bar through libdecor's plugin, which it loads by name: without
# it the window cannot be moved, minimised or closed with the mouse. Recommended: X11 needs none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo")
# The window loads SDL by its soname when it opens (window/sdl_library.cpp), which
# dpkg-shlibdeps does not see either; the window is the demo's usual display: depended on.
if(SPINCLOUD_WINDOW)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Reproducible: every file's time is SOURCE_DATE_EPOCH (the last commit's when it is not set),
# so two builds of one commit are the same bytes.
execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE CPACK_SPINCLOUD_LAST_COMMIT_TIME OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_times.cmake)
include(CPack)
