# The layering check: every include of one of our folders names a folder whose target the
# including folder's target links itself (or its own), every layer a target links is included
# somewhere in its folders, and the folders whose target links no Qt include no Qt or GL header.
# The allowed folders come from the link graph (Layers.cmake, written when the build is
# configured), so the check and the CMake targets cannot drift apart.
#   cmake -DSOURCE_DIR=<source root> -DLAYERS=<build>/layers/Layers.cmake -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})

# Inside the app target: the window builds and wires the editors, dialogs and workers, and the
# commands use them; none of them includes a command or the window. What they share with the
# window (fonts, the paint panel, the tool-bar pictures) is in app/editors.
set(APP_INNER app/editors app/dialogs app/workers)
set(APP_OUTER app/commands app/window)
# The print dialog offers the rows of the print command's sheet table.
set(APP_EXCEPTIONS "app/dialogs/PrintDialog.h -> app/commands/PrintCommand.h")

# The folder an include or a file belongs to: display/ and app/ have one more level.
function(layer_folder path out)
  string(REGEX MATCH "^(display|app)/[^/]+/" nested "${path}")
  if(nested)
    string(REGEX REPLACE "/$" "" folder "${nested}")
  else()
    string(REGEX REPLACE "/.*$" "" folder "${path}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

set(faults)
foreach(top model simulation display printing exchange app)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp)
  foreach(file ${files})
    layer_folder("${file}" from)
    if(NOT from IN_LIST FOLDERS)
      list(APPEND faults "${file}: the folder ${from} is in no layer")
      continue()
    endif()
    set(target ${TARGET_${from}})
    list(APPEND USED_${target} ${target})
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      if(line MATCHES "<((Q[A-Za-z]*|GL/)[^>]*)>" AND QT_FREE_${target})
        list(APPEND faults "${file}: includes <${CMAKE_MATCH_1}>, but ${target} is Qt-free")
      endif()
      if(NOT line MATCHES "\"(([a-z]+)/[^\"]+)\"")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      layer_folder("${header}" to)
      if(NOT to IN_LIST FOLDERS)
        continue()
      endif()
      set(to_target ${TARGET_${to}})
      list(APPEND USED_${target} ${to_target})
      if(NOT to_target IN_LIST LINKS_${target} AND NOT to_target STREQUAL target)
        list(APPEND faults "${file}: includes ${header}, but ${target} does not link ${to_target}")
      endif()
      if(from IN_LIST APP_INNER AND to IN_LIST APP_OUTER
         AND NOT "${file} -> ${header}" IN_LIST APP_EXCEPTIONS)
        list(APPEND faults "${file}: includes ${header}, but ${from} is used by ${to}, not the reverse")
      endif()
      if(from STREQUAL "app/commands" AND to STREQUAL "app/window")
        list(APPEND faults "${file}: includes ${header}, but the command groups keep off the window that wires them")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(target ${TARGETS})
  foreach(linked ${LINKS_${target}})
    if(NOT linked IN_LIST USED_${target})
      list(APPEND faults "${target} links ${linked} but includes nothing of it")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Layering faults:\n${text}")
endif()
list(LENGTH TARGETS n)
message(STATUS "The includes of ${n} layers keep to their links")
