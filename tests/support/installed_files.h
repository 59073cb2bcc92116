// Every file `make install` and the Debian package put in place, under the prefix.
#pragma once

#include <string>
#include <vector>

// Paths are relative to the prefix, without a leading slash, and stand in byte order, so 128x128
// comes before 16x16 and spincloud-capture.1.gz before spincloud.1.gz. Being inline, the list is
// one object however many test sources include this header.
inline const std::vector<std::string> InstalledFiles = {
    "bin/spincloud",
    "bin/spincloud-capture",
    "share/applications/spincloud.desktop",
    "share/doc/spincloud/changelog.gz",
    "share/doc/spincloud/copyright",
    "share/icons/hicolor/128x128/apps/spincloud.png",
    "share/icons/hicolor/16x16/apps/spincloud.png",
    "share/icons/hicolor/256x256/apps/spincloud.png",
    "share/icons/hicolor/32x32/apps/spincloud.png",
    "share/icons/hicolor/48x48/apps/spincloud.png",
    "share/icons/hicolor/64x64/apps/spincloud.png",
    "share/man/man1/spincloud-capture.1.gz",
    "share/man/man1/spincloud.1.gz",
    "share/metainfo/io.github.spincloud.spincloud.metainfo.xml",
    "share/spincloud/EGAVGA.BGI",
    "share/xscreensaver/config/spincloud.xml",
};
