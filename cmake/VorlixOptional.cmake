# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT

# Finding an optional dependency, one way for all of them: an option to leave it out
# (VORLIX_WITH_<NAME>, on by default), pkg-config's module first, the library's own
# CMake package second, and a line in the feature summary that the configure step
# prints. Sets VORLIX_<NAME>_TARGET to the target to link, empty where the
# dependency is missing or not wanted.
#
#   vorlix_find_optional(<NAME> PKG_CONFIG <module> PACKAGE <CMake package>
#       TARGETS <targets the package may define...> DESCRIPTION <its name>
#       PURPOSE <what it is for>)
include(FeatureSummary)

function(vorlix_find_optional name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PKG_CONFIG;PACKAGE;DESCRIPTION;PURPOSE" "TARGETS")
    option(VORLIX_WITH_${name} "Use ${arg_DESCRIPTION} when it is found" ON)
    set(target "")
    if(VORLIX_WITH_${name})
        find_package(PkgConfig QUIET)
        if(PKG_CONFIG_FOUND)
            pkg_check_modules(VORLIX_PC_${name} QUIET IMPORTED_TARGET GLOBAL ${arg_PKG_CONFIG})
            if(VORLIX_PC_${name}_FOUND)
                set(target PkgConfig::VORLIX_PC_${name})
            endif()
        endif()
        if(NOT target)
            find_package(${arg_PACKAGE} CONFIG QUIET)
            foreach(candidate ${arg_TARGETS})
                if(TARGET ${candidate})
                    set(target ${candidate})
                    break()
                endif()
            endforeach()
        endif()
    endif()
    if(target)
        set(found TRUE)
    else()
        set(found FALSE)
    endif()
    add_feature_info(${arg_DESCRIPTION} found "${arg_PURPOSE}")
    set(VORLIX_${name}_TARGET "${target}" PARENT_SCOPE)
endfunction()
