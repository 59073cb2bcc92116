# `make deb`: the Debian package, made by CPack from the same install rules as `make install`, so
# there is one list of what is installed. dpkg-shlibdeps reads the libraries the programs link
# and declares the packages that hold them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spincloud)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPINCLOUD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cloud of 4096 points spinning on an emulated VGA display")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A faithful port of a classic full-screen VGA demo: a cloud of 4096 points
on one of four surfaces (spiral shell, sphere, torus, spool) spins about
three axes and is drawn as single pixels on a 640x350, 16-colour display,
white near the eye and grey far away, until Escape is pressed. It opens a
window where a display server answers and draws in braille characters in a
terminal otherwise.

spincloud-capture writes the demo's pictures as an animated PNG, an MP4
video, YUV4MPEG2, an animated GIF, a PNG or raw pages.")
# Not "games": Debian keeps those in /usr/games, and this installs into bin/ as everywhere else.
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
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
