# Folders of the tree, bottom layer first. Each holds one library target;
# dependencies only point to folders listed before it.
set(WENDARO_NONGUI_DIRS
  Platform/Dispatch
  Platform/Foundation
  Platform/Compression
  Basalt/console
  Basalt/Operations
  Basalt/Foundation
)
set(WENDARO_ALL_DIRS
  ${WENDARO_NONGUI_DIRS}
  Platform/AppKit
  Platform/WebKit
  Platform/Security
  Platform/SystemConfiguration
  ToveCoreResourcesAppKit
  Basalt/UI/AppKit
  Basalt/UI/Common
  Duokit/AppKit
  ToveCore
  OvLite
  app
)

# Adds a folder of the tree when it has been started.
macro(wendaro_add_folder dir)
  if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()

# wendaro_library(NAME SHARED|STATIC SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Headers are included by their path from the top of the tree.
function(wendaro_library name kind)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()
