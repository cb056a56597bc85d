# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT

# The Qt that the build is for, chosen once: 6 (the default) or 5. Everything else
# names Qt through the versionless targets Qt::Core, Qt::Gui and Qt::Test, and asks
# VORLIX_QT_PLUGINS_DIR for the folder where that Qt looks for its plugins.
set(QT_MAJOR_VERSION 6 CACHE STRING "Major version of Qt to build against: 5 or 6")
set_property(CACHE QT_MAJOR_VERSION PROPERTY STRINGS 5 6)
if(QT_MAJOR_VERSION STREQUAL "5")
    set(VORLIX_QT_MINIMUM 5.12)
elseif(QT_MAJOR_VERSION STREQUAL "6")
    set(VORLIX_QT_MINIMUM 6.2)
else()
    message(FATAL_ERROR "QT_MAJOR_VERSION must be 5 or 6, not '${QT_MAJOR_VERSION}'")
endif()

set(VORLIX_QT_COMPONENTS Core Gui)
if(BUILD_TESTING OR VORLIX_BUILD_BENCHMARKS)
    list(APPEND VORLIX_QT_COMPONENTS Test)
endif()
find_package(Qt${QT_MAJOR_VERSION} ${VORLIX_QT_MINIMUM} REQUIRED COMPONENTS ${VORLIX_QT_COMPONENTS})
message(STATUS "Building for Qt ${Qt${QT_MAJOR_VERSION}_VERSION}")

# Qt 5 before 5.15 has only the versioned target names.
foreach(component ${VORLIX_QT_COMPONENTS})
    if(NOT TARGET Qt::${component})
        add_library(Qt::${component} INTERFACE IMPORTED)
        set_target_properties(Qt::${component} PROPERTIES
            INTERFACE_LINK_LIBRARIES Qt${QT_MAJOR_VERSION}::${component})
    endif()
endforeach()

# That Qt's own prefix and plugin folder, as its qmake reports them (qmake6 for Qt 6).
get_target_property(VORLIX_QMAKE Qt${QT_MAJOR_VERSION}::qmake IMPORTED_LOCATION)
execute_process(COMMAND ${VORLIX_QMAKE} -query QT_INSTALL_PREFIX
                OUTPUT_VARIABLE VORLIX_QT_PREFIX_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${VORLIX_QMAKE} -query QT_INSTALL_PLUGINS
                OUTPUT_VARIABLE VORLIX_QT_PLUGINS_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
