# Folders of the tree, bottom layer first. Each holds one library target;
# dependencies only point to folders listed before it.
set(WENDARO_NONGUI_DIRS
  Platform/Dispatch
  Platform/Foundation
  Platform/Compression
  Basalt/console
  Basalt/Operations
  Basalt/Foundation
  Platform/AppKit/Layout
  Platform/AppKit/HTML
  OvLite
)
set(WENDARO_ALL_DIRS
  ${WENDARO_NONGUI_DIRS}
  Platform/AppKit
  Platform/WebKit
  Platform/ImageLoader
  Platform/Security
  Platform/SystemConfiguration
  ToveCoreResourcesAppKit
  Basalt/UI/Common
  Basalt/UI/AppKit
  Duokit/AppKit
  ToveCore
  app
)
# Folders that also hold a GTK-free library: the fuzzing build adds them after
# WENDARO_NONGUI_DIRS, and their CMakeLists stop after that library when FUZZ
# is on.
set(WENDARO_NONGUI_PART_DIRS
  app
)

# wendaro_markdown_converter_beside(FOLDER TARGET...): programs built into
# FOLDER that show Markdown find the application's converter there, as the
# application finds it beside itself (app/Pages/MarkdownConversion.h): a
# link to the build tree's converter, built with them.
function(wendaro_markdown_converter_beside folder)
  file(MAKE_DIRECTORY "${folder}")
  file(CREATE_LINK "${CMAKE_BINARY_DIR}/app/wendaro-markdown" "${folder}/wendaro-markdown" SYMBOLIC)
  foreach(target IN LISTS ARGN)
    add_dependencies(${target} wendaro-markdown)
  endforeach()
endfunction()

# Adds a folder of the tree when it has been started.
macro(wendaro_add_folder dir)
  if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()

# Installation: the project's shared libraries (and their bundle folders) go
# into one library folder of their own; programs find them there through a
# RUNPATH relative to $ORIGIN, so an installation can be moved as a whole.
include(GNUInstallDirs)
set(WENDARO_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/wendaro)
file(RELATIVE_PATH WENDARO_BIN_TO_LIBDIR /${CMAKE_INSTALL_BINDIR} /${WENDARO_INSTALL_LIBDIR})

# Unity builds: a library's sources are compiled in batches of eight, one
# translation unit a batch, so the headers they share are parsed and their
# inline code generated once a batch instead of once a file; this cuts the
# libraries' compile time three- to sixfold. File-local names (anonymous
# namespaces, statics) must therefore differ between the files of a library.
option(WENDARO_UNITY_BUILD "Compile each library's sources in batches" ON)
set(WENDARO_UNITY_BATCH 16 CACHE STRING "Source files in one unity batch")

# wendaro_library(NAME SHARED|STATIC SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Headers are included by their path from the top of the tree. A shared
# library is installed into the project's library folder and finds its
# neighbours there.
function(wendaro_library name kind)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${L_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${WENDARO_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${WENDARO_UNITY_BATCH})
  wendaro_precompiled_headers(${name} LIBRARY)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  if(kind STREQUAL "SHARED")
    wendaro_install_linked(${name} "$ORIGIN" ${WENDARO_INSTALL_LIBDIR})
  endif()
endfunction()

# wendaro_install_program(TARGET [COMPONENT name]): installs a program into
# the binary folder with a RUNPATH to the project's library folder. A named
# component is left out of a plain install.
function(wendaro_install_program target)
  wendaro_install_linked(${target} "$ORIGIN/${WENDARO_BIN_TO_LIBDIR}" ${CMAKE_INSTALL_BINDIR} ${ARGN})
endfunction()

# wendaro_install_linked(TARGET RUNPATH DESTINATION [COMPONENT name]):
# installs a program or shared library with the given RUNPATH. The installed
# file is a second link of the target's objects, made by the build in
# build/installed/ with that RUNPATH, not the build tree's file rewritten at
# install: for that rewrite CMake links the build tree's file with a RUNPATH
# padded by separators, and its last entry, always empty, makes the loader
# search the folder the program is started from. Relinking at install
# instead (CMAKE_NO_BUILTIN_CHRPATH) is not possible with the Ninja
# generator. The second link is made at the end of the target's folder, when
# all its properties are set.
function(wendaro_install_linked target runpath destination)
  cmake_parse_arguments(I "" "COMPONENT" "" ${ARGN})
  set_target_properties(${target} PROPERTIES WENDARO_INSTALL_RUNPATH "${runpath}"
    WENDARO_INSTALL_DESTINATION "${destination}" WENDARO_INSTALL_COMPONENT "${I_COMPONENT}")
  # (A deferred call's arguments are read when it runs: the name goes in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL wendaro_link_for_install ${target})")
endfunction()

function(wendaro_link_for_install target)
  set(installed ${target}-installed)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    add_executable(${installed} $<TARGET_OBJECTS:${target}>)
  else()
    add_library(${installed} SHARED $<TARGET_OBJECTS:${target}>)
  endif()
  target_link_libraries(${installed} PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  get_target_property(runpath ${target} WENDARO_INSTALL_RUNPATH)
  set_target_properties(${installed} PROPERTIES OUTPUT_NAME ${output_name} LINKER_LANGUAGE CXX UNITY_BUILD OFF
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${runpath}"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed)
  foreach(property VERSION SOVERSION LINK_OPTIONS)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${installed} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(destination ${target} WENDARO_INSTALL_DESTINATION)
  get_target_property(component ${target} WENDARO_INSTALL_COMPONENT)
  if(type STREQUAL "EXECUTABLE")
    set(where RUNTIME DESTINATION ${destination})
  else()
    set(where LIBRARY DESTINATION ${destination} NAMELINK_SKIP)
  endif()
  if(component)
    list(APPEND where COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
  install(TARGETS ${installed} ${where})
endfunction()

# Precompiled headers: the system headers that most files include, compiled
# once per kind of target and shared (REUSE_FROM) by every target of that
# kind. A precompiled header is only valid for the flags it was made with, so
# there is one for the libraries (position-independent code), one for the
# test sources and one for the programs' own sources; -Winvalid-pch, turned
# into an error by WENDARO_WERROR, reports a target whose flags differ.
#
# On by default for clang only (the fuzzing build), where it saves a fifth of
# the compile time. With GCC 12 it saves nothing measurable here (the time
# goes into code generation, not parsing; loading a large header costs what
# parsing it did), and code taken from a precompiled header loses the
# system-header status that keeps GCC's -Warray-bounds false positives in
# <string> quiet.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(pch_default ON)
else()
  set(pch_default OFF)
endif()
option(WENDARO_PCH "Precompile the heavy system headers" ${pch_default})
set(WENDARO_PCH_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
  <unordered_map> <unordered_set> <variant> <vector>
  <glib.h> <gio/gio.h>
)
set(WENDARO_PCH_TEST_HEADERS ${WENDARO_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
add_compile_options(-pthread)

# wendaro_precompiled_headers(TARGET LIBRARY|TESTS|PROGRAM)
function(wendaro_precompiled_headers target kind)
  if(NOT WENDARO_PCH)
    return()
  endif()
  set(holder WendaroPch${kind})
  if(NOT TARGET ${holder})
    set(source ${CMAKE_BINARY_DIR}/pch/${holder}.cpp)
    if(kind STREQUAL "PROGRAM")
      file(WRITE ${source} "int main() { return 0; }\n")
      add_executable(${holder} EXCLUDE_FROM_ALL ${source})
    else()
      file(WRITE ${source} "")
      add_library(${holder} OBJECT ${source})
    endif()
    target_link_libraries(${holder} PRIVATE PkgConfig::GLIB)
    if(kind STREQUAL "TESTS")
      target_link_libraries(${holder} PRIVATE GTest::gtest GTest::gmock)
      target_precompile_headers(${holder} PRIVATE ${WENDARO_PCH_TEST_HEADERS})
    else()
      target_precompile_headers(${holder} PRIVATE ${WENDARO_PCH_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()
