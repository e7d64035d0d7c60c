# The layering check over the includes of every layer folder and of bench/:
# - an include is rooted at the source root: no "../", "./" or path of the including folder;
# - an include of one of our folders names a layer folder (never tools/, bench/, tests/ ...)
#   whose target the including target links itself (or its own);
# - a library header is included only where the target links that library (or a target of ours
#   passes it on): pugixml, libjpeg, libexif and libarchive, OpenGL, each Qt module by its own
#   include folder, GoogleTest and Google Benchmark; a target that reaches no Qt includes no Qt or
#   GL header;
# - every layer a target links is included somewhere in its folders, and no layer links itself
#   back through others;
# - a benchmark or test program's includes keep to the program's links, with the bench/ and
#   tests/ headers it includes read as its own;
# - a command group includes only the groups declared before it, however the include is written,
#   neither the window's views and editors, and of Qt only the headers of COMMAND_QT_HEADERS;
# - the groups' order of ECommandGroup is the order CommandGroups.h declares them in, and
#   CommandGroups.cpp registers a group's commands under its own name, once.
# What the targets link comes from the build (Layers.cmake, written when it is configured), so
# the check and the CMake targets cannot drift apart.
#   cmake -DSOURCE_DIR=<source root> -DLAYERS=<build>/layers/Layers.cmake -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})

# The headers of the libraries we link, by the link that brings them. Qt's are known by the
# include folders of the modules (QT_DIRS_<target>).
set(LIBRARY_HEADERS
  pugixml::pugixml "pugixml\\.hpp|pugiconfig\\.hpp"
  JPEG::JPEG "jpeglib\\.h|jerror\\.h|jconfig\\.h|jmorecfg\\.h"
  PkgConfig::LIBEXIF "libexif/.+"
  LibArchive::LibArchive "archive\\.h|archive_entry\\.h"
  OpenGL::GL "GL/gl\\.h|GL/glext\\.h"
  OpenGL::GLU "GL/glu\\.h"
  GTest::gtest "gtest/.+"
  GTest::gmock "gmock/.+"
  benchmark::benchmark "benchmark/.+")

# Inside the application: the window builds and wires the editors, dialogs and workers, and the
# commands use them; none of them includes a command or the window. What they share with the
# window (fonts, the paint panel, the tool-bar pictures, the prompt) is in app/editors.
set(APP_INNER app/editors app/dialogs app/workers)
set(APP_OUTER app/commands app/window)

# The Qt headers the command groups may include, by name, in angle brackets, with or without their
# module's folder: what they use of Qt (actions and menus as data, the dialogs' parent, the
# application, cursor and screen). Any other Qt header, a module's whole header among them, is a
# fault: a widget class reached from a command would hold state the window owns.
set(COMMAND_QT_HEADERS QAction QActionGroup QApplication QCursor QDialog QGuiApplication QKeyEvent QMenu QObject
  QScreen QString QWidget)
list(JOIN COMMAND_QT_HEADERS "|" command_qt)
list(JOIN COMMAND_QT_HEADERS ", " command_qt_text)

# Our folders: those of the source root but hidden ones and build folders.
file(GLOB tops RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(OURS)
foreach(top ${tops})
  if(IS_DIRECTORY ${SOURCE_DIR}/${top} AND NOT top MATCHES "^\\." AND NOT EXISTS ${SOURCE_DIR}/${top}/CMakeCache.txt)
    list(APPEND OURS ${top})
  endif()
endforeach()
set(LAYER_TOPS)
foreach(folder ${FOLDERS})
  string(REGEX REPLACE "/.*$" "" top "${folder}")
  list(APPEND LAYER_TOPS ${top})
endforeach()
list(REMOVE_DUPLICATES LAYER_TOPS)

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

# The fault of Target including the library header Header; empty when it may.
function(library_fault target header out)
  set(fault "")
  if(header MATCHES "^(Q|GL/)" AND QT_FREE_${target})
    set(fault "includes <${header}>, but ${target} is Qt-free")
  elseif(header MATCHES "^(Qt[A-Za-z]+/)?Q[A-Za-z0-9]*$")
    # A Qt header: one of the target's modules has it.
    set(found FALSE)
    foreach(dir ${QT_DIRS_${target}})
      if(header MATCHES "^(Qt[A-Za-z]+)/(.*)$")
        if(dir MATCHES "/${CMAKE_MATCH_1}$" AND EXISTS ${dir}/${CMAKE_MATCH_2})
          set(found TRUE)
        endif()
      elseif(EXISTS ${dir}/${header})
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      string(REGEX REPLACE "^Qt[A-Za-z]+/" "" name "${header}")
      file(GLOB owners RELATIVE ${QT_ROOT} ${QT_ROOT}/Qt*/${name})
      list(TRANSFORM owners REPLACE "^Qt([A-Za-z]+)/.*$" "Qt6::\\1")
      if(owners)
        list(JOIN owners " or " owners)
        set(fault "includes <${header}>, but ${target} does not link ${owners}")
      else()
        set(fault "includes <${header}>, which no Qt module has")
      endif()
    endif()
  else()
    set(table ${LIBRARY_HEADERS})
    while(table)
      list(POP_FRONT table library pattern)
      if(header MATCHES "^(${pattern})$" AND NOT library IN_LIST LIBS_${target})
        set(fault "includes <${header}>, but ${target} does not link ${library}")
      endif()
    endwhile()
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

# Checks the include lines of the file ${file}, in the folder ${from}, built into ${target}.
# Headers of the folders in ${own} (bench/ and tests/ for a program) are the includer's code: they
# go on the list FOLLOW to be read the same way. Faults go to faults, the layers used to
# USED_<target>.
macro(check_file)
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    # "a//b" names what "a/b" names.
    string(REGEX REPLACE "//+" "/" header "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "/.*$" "" head "${header}")
    # The command groups hand the window data (the documents, the selector, the view state, what
    # changed) and the window brings its views and editors in line: none of them, nor a Qt header
    # beyond the few the groups use, is a command's to reach.
    if(from STREQUAL "app/commands" AND header MATCHES "^(display/+views|app/+editors)/")
      list(APPEND faults "${file}: includes ${header}, but the command groups keep off the window's views and editors")
      continue()
    endif()
    if(from STREQUAL "app/commands" AND (header MATCHES "^Qt[A-Za-z0-9]*(/|$)" OR header MATCHES "^Q[A-Za-z0-9_]*$" OR
       header MATCHES "^q[a-z0-9_]*\\.h$") AND NOT (quote STREQUAL "<" AND header MATCHES "^(Qt(Core|Gui|Widgets)/+)?(${command_qt})$"))
      list(APPEND faults "${file}: includes ${header}, but the command groups include of Qt only ${command_qt_text}")
      continue()
    endif()
    if(header MATCHES "(^|/)\\.\\.?/")
      list(APPEND faults "${file}: includes \"${header}\", a relative path (includes are rooted at the source root)")
      continue()
    endif()
    if(NOT header MATCHES "/" OR NOT head IN_LIST OURS)
      if(quote STREQUAL "\"")
        list(APPEND faults "${file}: includes \"${header}\", which is not rooted at the source root")
      else()
        library_fault(${target} "${header}" fault)
        if(fault)
          list(APPEND faults "${file}: ${fault}")
        endif()
      endif()
      continue()
    endif()
    if(head IN_LIST own)
      if(EXISTS ${SOURCE_DIR}/${header} AND NOT header IN_LIST FOLLOW)
        list(APPEND FOLLOW ${header})
      endif()
      continue()
    endif()
    layer_folder("${header}" to)
    if(NOT to IN_LIST FOLDERS)
      list(APPEND faults "${file}: includes ${header}, but ${to} is no layer")
      continue()
    endif()
    set(to_target ${TARGET_${to}})
    list(APPEND USED_${target} ${to_target})
    if(NOT to_target IN_LIST LINKS_${target} AND NOT to_target STREQUAL target)
      list(APPEND faults "${file}: includes ${header}, but ${target} does not link ${to_target}")
    endif()
    if(from IN_LIST APP_INNER AND to IN_LIST APP_OUTER)
      list(APPEND faults "${file}: includes ${header}, but ${from} is used by ${to}, not the reverse")
    endif()
    if(from STREQUAL "app/commands" AND to STREQUAL "app/window")
      list(APPEND faults "${file}: includes ${header}, but the command groups keep off the window that wires them")
    endif()
  endforeach()
endmacro()

set(faults)

# The layers: every file of a layer folder is its target's.
foreach(top ${LAYER_TOPS})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp)
  foreach(file ${files})
    layer_folder("${file}" from)
    if(NOT from IN_LIST FOLDERS)
      list(APPEND faults "${file}: the folder ${from} is in no layer")
      continue()
    endif()
    set(target ${TARGET_${from}})
    list(APPEND USED_${target} ${target})
    set(own)
    check_file()
  endforeach()
endforeach()

# The command groups call only the groups declared before them in CommandGroups.h (its members,
# in order; the open patient among them): a file of app/commands includes no header of a group
# declared at or after its own, and a file of no group none at all. The holder includes them all,
# so no file of app/commands but its own includes it.
# The order is written where the dispatcher reads it (ECommandGroup, whose last name is the
# window's) and where the groups are built (the members); CommandGroups.cpp names each member's
# group when it registers its commands (a group without commands is not registered). The three
# must say the same.
set(members)
if(EXISTS ${SOURCE_DIR}/app/commands/CommandGroups.h)
  file(STRINGS ${SOURCE_DIR}/app/commands/CommandGroups.h members REGEX "^[ \t]+T[A-Za-z]+[ \t]+F[A-Za-z]+;")
endif()
set(group_order)
set(member_names)
foreach(line ${members})
  string(REGEX REPLACE "^[ \t]+T([A-Za-z]+)[ \t]+F([A-Za-z]+);.*" "\\1;\\2" pair "${line}")
  list(GET pair 0 group)
  list(GET pair 1 name)
  list(APPEND group_order ${group})
  list(APPEND member_names ${name})
endforeach()
if(NOT group_order AND IS_DIRECTORY ${SOURCE_DIR}/app/commands)
  list(APPEND faults "app/commands/CommandGroups.h: no command group declared")
endif()
if(group_order)
  set(enumerators)
  if(EXISTS ${SOURCE_DIR}/app/commands/CommandContext.h)
    file(READ ${SOURCE_DIR}/app/commands/CommandContext.h context)
    if(context MATCHES "enum class ECommandGroup[^{]*{([^}]*)}")
      string(REGEX REPLACE "//[^\n]*" "" body "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "[ \t\r\n]" "" body "${body}")
      string(REGEX REPLACE "=[^,]*" "" body "${body}")
      string(REPLACE "," ";" enumerators "${body}")
      list(REMOVE_ITEM enumerators "")
    endif()
  endif()
  list(POP_BACK enumerators window)
  if(NOT window STREQUAL "Window")
    list(APPEND faults "app/commands/CommandContext.h: ECommandGroup does not end with the window's own commands (Window)")
  endif()
  if(NOT member_names STREQUAL enumerators)
    list(JOIN member_names ", " declared)
    list(JOIN enumerators ", " ordered)
    list(APPEND faults "app/commands/CommandGroups.h: declares the groups ${declared}, but ECommandGroup orders them ${ordered}")
  endif()
  set(registered)
  if(EXISTS ${SOURCE_DIR}/app/commands/CommandGroups.cpp)
    file(STRINGS ${SOURCE_DIR}/app/commands/CommandGroups.cpp registrations REGEX "ECommandGroup::[A-Za-z]+,[ \t]*F[A-Za-z]+\\)")
    foreach(line ${registrations})
      string(REGEX REPLACE ".*ECommandGroup::([A-Za-z]+),[ \t]*F([A-Za-z]+)\\).*" "\\1;\\2" pair "${line}")
      list(GET pair 0 group)
      list(GET pair 1 name)
      if(NOT group STREQUAL name)
        list(APPEND faults "app/commands/CommandGroups.cpp: registers F${name} as the group ${group}")
      endif()
      if(name IN_LIST registered)
        list(APPEND faults "app/commands/CommandGroups.cpp: registers F${name} twice")
      endif()
      list(APPEND registered ${name})
    endforeach()
  endif()
endif()
file(GLOB command_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/commands/*.h ${SOURCE_DIR}/app/commands/*.cpp)
foreach(file ${command_files})
  get_filename_component(own ${file} NAME_WE)
  if(own STREQUAL "CommandGroups")
    continue()
  endif()
  list(FIND group_order ${own} own_at)
  # Quoted or in angle brackets, with any doubling of its slashes.
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/+commands/+[A-Za-z]+\\.h[\">]")
  foreach(line ${includes})
    string(REGEX REPLACE ".*[\"<]app/+commands/+([A-Za-z]+)\\.h[\">].*" "\\1" header "${line}")
    if(header STREQUAL "CommandGroups")
      list(APPEND faults "${file}: includes app/commands/CommandGroups.h, which holds every command group")
      continue()
    endif()
    list(FIND group_order ${header} header_at)
    if(header_at EQUAL -1 OR header STREQUAL own)
      continue()
    endif()
    if(own_at EQUAL -1)
      list(APPEND faults "${file}: includes app/commands/${header}.h, but only a command group may call one")
    elseif(NOT header_at LESS own_at)
      list(APPEND faults "${file}: includes app/commands/${header}.h, but ${header} is declared after ${own} in CommandGroups.h")
    endif()
  endforeach()
endforeach()

foreach(target ${TARGETS})
  foreach(linked ${LINKS_${target}})
    if(NOT linked IN_LIST USED_${target})
      list(APPEND faults "${target} links ${linked} but includes nothing of it")
    endif()
  endforeach()
  # The layers it reaches through its links, itself among them when they loop.
  set(reached ${LINKS_${target}})
  set(queue ${LINKS_${target}})
  while(queue)
    list(POP_FRONT queue next)
    foreach(linked ${LINKS_${next}})
      if(NOT linked IN_LIST reached)
        list(APPEND reached ${linked})
        list(APPEND queue ${linked})
      endif()
    endforeach()
  endwhile()
  if(target IN_LIST reached)
    list(APPEND faults "${target} links itself back through the layers it links")
  endif()
endforeach()

# The benchmark and test programs, each over its sources and the bench/ and tests/ headers they
# include.
set(built)
foreach(program ${PROGRAMS})
  set(FOLLOW ${SOURCES_${program}})
  list(APPEND built ${SOURCES_${program}})
  while(FOLLOW)
    list(POP_FRONT FOLLOW file)
    list(APPEND read_${program} ${file})
    layer_folder("${file}" from)
    set(target ${program})
    set(own bench tests)
    check_file()
    # A header already read is not read again.
    list(REMOVE_ITEM FOLLOW ${read_${program}})
  endwhile()
endforeach()
# Every source of a folder that has programs is built into one (the layering fixtures are no
# program's).
foreach(folder bench tests)
  set(has_programs FALSE)
  foreach(file ${built})
    if(file MATCHES "^${folder}/")
      set(has_programs TRUE)
    endif()
  endforeach()
  if(NOT has_programs)
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${sources})
    if(NOT file IN_LIST built AND NOT file MATCHES "^tests/layers/")
      list(APPEND faults "${file}: built into no program")
    endif()
  endforeach()
endforeach()

if(faults)
  # One line a fault, as written (a fatal error's text would be wrapped).
  list(JOIN faults "\n" text)
  message(NOTICE "${text}")
  list(LENGTH faults n)
  message(FATAL_ERROR "${n} layering faults")
endif()
list(LENGTH TARGETS n)
list(LENGTH PROGRAMS m)
message(STATUS "The includes of ${n} layers and ${m} benchmark and test programs keep to their links")
