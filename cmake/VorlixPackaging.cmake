# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT

# Debian packages through CPack (cpack -G DEB in a build folder; scripts/packages.sh
# makes all of them). A plugin serves one major version of Qt, so each build packages
# the plugin for its own Qt, named as Debian names image-format plugins:
#   qt5-image-formats-plugin-vorlix   from a Qt 5 build
#   qt6-image-formats-plugin-vorlix   from a Qt 6 build
#   vorlix                            the tool, its manual page and the thumbnailer
#                                     file of file managers (vorlix.thumbnailer), from
#                                     the build with VORLIX_PACKAGE_TOOL (the Qt 6 one
#                                     by default), depending on that build's plugin
#                                     package
#   kde-thumbnailer-vorlix            the KDE thumbnailer, from a Qt 5 build that has
#                                     KIO, depending on the Qt 5 plugin package
# Each file belongs to exactly one of them, so all of them install side by side.
# Everything goes below /usr, where Debian's Qt has its prefix; the plugin's folder
# below it is the one that Qt reports (VORLIX_PLUGIN_INSTALL_DIR).

set(VORLIX_PLUGIN_PACKAGE "qt${QT_MAJOR_VERSION}-image-formats-plugin-vorlix")
set(VORLIX_TOOL_PACKAGE "vorlix")
if(QT_MAJOR_VERSION STREQUAL "6")
    set(VORLIX_PACKAGE_TOOL_DEFAULT ON)
else()
    set(VORLIX_PACKAGE_TOOL_DEFAULT OFF)
endif()
option(VORLIX_PACKAGE_TOOL "Make the vorlix tool package from this build"
    ${VORLIX_PACKAGE_TOOL_DEFAULT})
set(VORLIX_PACKAGE_MAINTAINER
    "Vorlix maintainers <maintainers@users.noreply.c-seed-48ebb0d1.example>"
    CACHE STRING "Maintainer field of the Debian packages")
set(VORLIX_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage field of the Debian packages (none when empty)")
set(VORLIX_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")

if(NOT VORLIX_QT_PREFIX_DIR STREQUAL "/usr")
    message(WARNING "Qt's prefix is ${VORLIX_QT_PREFIX_DIR}, not /usr: the Debian packages "
        "would put the plugin where this Qt does not look")
endif()

# Debian wants the documentation of each package under /usr/share/doc/<package>, its
# changelog and manual pages compressed with gzip -9n (no name, no time stamp, so the
# same sources give the same bytes).
find_program(VORLIX_GZIP gzip)
# Makes <copy>.gz from source, through a copy so that the source stays.
function(vorlix_gzip source copy)
    add_custom_command(OUTPUT "${copy}.gz"
        COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
        COMMAND ${VORLIX_GZIP} -9nf "${copy}"
        DEPENDS "${source}"
        COMMENT "Compressing ${copy}"
        VERBATIM)
endfunction()

set(VORLIX_PACKAGE_DOCS "")
function(vorlix_package_docs component package)
    set(dir "${CMAKE_BINARY_DIR}/packaging/${package}")
    set(DEB_PACKAGE "${package}")
    set(DEB_VERSION "${PROJECT_VERSION}-${VORLIX_PACKAGE_RELEASE}")
    set(DEB_MAINTAINER "${VORLIX_PACKAGE_MAINTAINER}")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" "${dir}/changelog.Debian" @ONLY)
    vorlix_gzip("${dir}/changelog.Debian" "${dir}/gz/changelog.Debian")
    set(VORLIX_PACKAGE_DOCS ${VORLIX_PACKAGE_DOCS} "${dir}/gz/changelog.Debian.gz" PARENT_SCOPE)
    # Only the packages install these; cmake --install leaves /usr/share/doc alone.
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${dir}/gz/changelog.Debian.gz"
        DESTINATION share/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

vorlix_package_docs(plugin ${VORLIX_PLUGIN_PACKAGE})
set(CPACK_COMPONENTS_ALL plugin)
if(VORLIX_PACKAGE_TOOL)
    vorlix_package_docs(tool ${VORLIX_TOOL_PACKAGE})
    list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
set(VORLIX_KIO_PACKAGE "kde-thumbnailer-vorlix")
if(VORLIX_BUILD_KIO_THUMBNAILER)
    vorlix_package_docs(kiothumbnail ${VORLIX_KIO_PACKAGE})
    list(APPEND CPACK_COMPONENTS_ALL kiothumbnail)
endif()
add_custom_target(vorlix_package_docs ALL DEPENDS ${VORLIX_PACKAGE_DOCS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR "Vorlix")
set(CPACK_PACKAGE_CONTACT "${VORLIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VORLIX_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORLIX_PACKAGE_MAINTAINER}")
if(VORLIX_PACKAGE_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORLIX_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SOURCE vorlix)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The Qt, OpenJPEG and C++ libraries come from what the binaries link, through
# dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME ${VORLIX_PLUGIN_PACKAGE})
set(CPACK_DEBIAN_PLUGIN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PLUGIN_DESCRIPTION
"Qt ${QT_MAJOR_VERSION} image format plugin for Apple icons (ICNS)
Vorlix teaches every Qt ${QT_MAJOR_VERSION} application to read and write Apple Icon
Image files (.icns, format key icns, MIME type image/x-icns) through
QImageReader, QImageWriter and QImage, like any other image format.

Every picture of a file is listed and named by its type code: PNG and
JPEG 2000 pictures (through OpenJPEG), the run-length coded ARGB pictures
of today's files, and the classic 1, 4, 8 and 24-bit pictures with their
masks. Damaged and hostile files fail cleanly with a warning.

Its icon engine gives QIcon the file's own structure: an icon decodes only
the picture drawn for the size asked, in the light appearance unless the
application's palette is dark, and the selected rendition where the file
has one.

This package holds the plugin for Qt ${QT_MAJOR_VERSION}. The vorlix package has a
command-line tool that lists, extracts and writes icon files.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${VORLIX_TOOL_PACKAGE})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
# The tool reads every file through the plugin, so it needs the one for its own Qt,
# from the same build.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS
    "${VORLIX_PLUGIN_PACKAGE} (= ${PROJECT_VERSION}-${VORLIX_PACKAGE_RELEASE})")
# pack draws SVG sources through Qt's SVG image plugin, which the tool loads only for
# them and does not link. Every other command, the thumbnails above all, works
# without it, and pack says which package to install where it is missing: a
# recommendation, which apt installs by default, not a dependency.
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "libqt${QT_MAJOR_VERSION}svg${QT_MAJOR_VERSION}")
set(CPACK_DEBIAN_TOOL_DESCRIPTION
"command-line tool for Apple icon files (ICNS)
vorlix shows what Qt programs get from an Apple Icon Image file (.icns),
reading it through Qt's image plugins: it lists the pictures of each
file (also as JSON), saves them as PNG, converts any picture Qt reads
into an icon, draws all pictures of a file side by side on one sheet,
makes an app icon from pictures or an .iconset folder and writes such a
folder from an icon.

It also makes the thumbnails of icon files for the file managers that
read freedesktop.org .thumbnailer files (GNOME Files, Thunar, PCManFM and
others), through the vorlix.thumbnailer file.

It needs no display and no fonts, so it also serves scripts and builds.")

set(CPACK_DEBIAN_KIOTHUMBNAIL_PACKAGE_NAME ${VORLIX_KIO_PACKAGE})
set(CPACK_DEBIAN_KIOTHUMBNAIL_PACKAGE_SECTION kde)
# KIO's thumbnail worker loads the thumbnailer; the pictures it reads are the plugin's.
set(CPACK_DEBIAN_KIOTHUMBNAIL_PACKAGE_DEPENDS
    "${VORLIX_PLUGIN_PACKAGE} (= ${PROJECT_VERSION}-${VORLIX_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_KIOTHUMBNAIL_DESCRIPTION
"KDE thumbnailer for Apple icons (ICNS)
Dolphin and every other KDE program that shows file previews (through
KIO) get crisp thumbnails of Apple Icon Image files (.icns) with it:
of the pictures an icon holds it takes the smallest one that fills the
thumbnail, else the largest, and scales it down, never up.

Without it KDE's generic image thumbnailer shows an icon's first
picture, often its 16 x 16 one, enlarged.")

set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

include(CPack)
cpack_add_component(plugin DISPLAY_NAME "Qt ${QT_MAJOR_VERSION} plugin")
cpack_add_component(tool DISPLAY_NAME "vorlix tool")
cpack_add_component(kiothumbnail DISPLAY_NAME "KDE thumbnailer")
