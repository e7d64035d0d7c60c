# The layering check on a small tree (fixtures/): it passes the tree as it is, and fails with
# each fault of the table planted once, naming the file and the fault.
#   cmake -DWORK_DIR=<scratch folder> -P CheckPlants.cmake
cmake_minimum_required(VERSION 3.25)

# File of the tree (or Layers.cmake), the line planted at its end, what the check must say.
set(PLANTS
  display/drawing/Shape.h [=[#include "../display/render/Canvas.h"]=]
    [=[display/drawing/Shape.h: includes "../display/render/Canvas.h", a relative path]=]
  model/Node.cpp [=[#include "./model/Node.h"]=] [=[model/Node.cpp: includes "./model/Node.h", a relative path]=]
  display/drawing/Shape.h [=[#include "Node.h"]=] [=[includes "Node.h", which is not rooted at the source root]=]
  display/drawing/Shape.h [=[#include "tools/Generator.h"]=] [=[includes tools/Generator.h, but tools is no layer]=]
  display/drawing/Shape.h [=[#include <pugixml.hpp>]=]
    [=[includes <pugixml.hpp>, but display_drawing does not link pugixml::pugixml]=]
  model/Node.h [=[#include "display/drawing/Shape.h"]=] [=[but model does not link display_drawing]=]
  model/Node.h [=[#include <QString>]=] [=[includes <QString>, but model is Qt-free]=]
  display/render/Canvas.h [=[#include <QPrinter>]=]
    [=[includes <QPrinter>, but display_render does not link Qt6::PrintSupport]=]
  bench/ShapeBench.cpp [=[#include "display/render/Canvas.h"]=]
    [=[bench/ShapeBench.cpp: includes display/render/Canvas.h, but ShapeBench does not link display_render]=]
  bench/Support.h [=[#include "display/render/Canvas.h"]=]
    [=[bench/Support.h: includes display/render/Canvas.h, but ShapeBench does not link display_render]=]
  Layers.cmake [=[set(LINKS_model display_drawing)]=] [=[display_drawing links itself back]=]
  tests/model/NodeTest.cpp [=[#include "display/render/Canvas.h"]=]
    [=[tests/model/NodeTest.cpp: includes display/render/Canvas.h, but model_tests does not link display_render]=]
  tests/common/Fixture.h [=[#include <QString>]=] [=[tests/common/Fixture.h: includes <QString>, but model_tests is Qt-free]=]
  app/commands/EarlyCommands.h [=[#include "app/commands/LateCommands.h"]=]
    [=[EarlyCommands.h: includes app/commands/LateCommands.h, but LateCommands is declared after EarlyCommands]=]
  app/commands/EarlyCommands.h [=[#include <app/commands/LateCommands.h>]=]
    [=[EarlyCommands.h: includes app/commands/LateCommands.h, but LateCommands is declared after EarlyCommands]=]
  app/commands/EarlyCommands.h [=[#include "app/commands//LateCommands.h"]=]
    [=[EarlyCommands.h: includes app/commands/LateCommands.h, but LateCommands is declared after EarlyCommands]=]
  app/commands/LateCommands.h [=[#include "app/commands/CommandGroups.h"]=]
    [=[LateCommands.h: includes app/commands/CommandGroups.h, which holds every command group]=]
  app/commands/LateCommands.h [=[#include "display/views/MainView.h"]=]
    [=[LateCommands.h: includes display/views/MainView.h, but the command groups keep off the window's views and editors]=]
  app/commands/EarlyCommands.h [=[#include "app/editors//PropertyEditor.h"]=]
    [=[EarlyCommands.h: includes app/editors/PropertyEditor.h, but the command groups keep off]=]
  app/commands/EarlyCommands.h [=[#include <QTreeWidget>]=]
    [=[EarlyCommands.h: includes QTreeWidget, but the command groups include of Qt only]=]
  # Of Qt a command group includes only the headers it uses: a module's whole header, a widget, a
  # window of its own, by its module's folder, in quotes or by Qt's lower-case name, all fail.
  app/commands/LateCommands.cpp [=[#include <QtWidgets>]=]
    [=[LateCommands.cpp: includes QtWidgets, but the command groups include of Qt only]=]
  app/commands/LateCommands.cpp [=[#include <QTableView>]=]
    [=[LateCommands.cpp: includes QTableView, but the command groups include of Qt only]=]
  app/commands/LateCommands.cpp [=[#include <QListView>]=]
    [=[LateCommands.cpp: includes QListView, but the command groups include of Qt only]=]
  app/commands/LateCommands.cpp [=[#include <QScrollArea>]=]
    [=[LateCommands.cpp: includes QScrollArea, but the command groups include of Qt only]=]
  app/commands/LateCommands.cpp [=[#include <QOpenGLWindow>]=]
    [=[LateCommands.cpp: includes QOpenGLWindow, but the command groups include of Qt only]=]
  app/commands/LateCommands.cpp [=[#include <QtOpenGLWidgets/QOpenGLWidget>]=]
    [=[LateCommands.cpp: includes QtOpenGLWidgets/QOpenGLWidget, but the command groups include of Qt only]=]
  app/commands/LateCommands.cpp [=[#include <QtWidgets//QTableView>]=]
    [=[LateCommands.cpp: includes QtWidgets/QTableView, but the command groups include of Qt only]=]
  app/commands/LateCommands.cpp [=[#include <QtWidgets/QString>]=]
    [=[LateCommands.cpp: includes <QtWidgets/QString>, but]=]
  app/commands/LateCommands.cpp [=[#include "QWidget"]=]
    [=[LateCommands.cpp: includes QWidget, but the command groups include of Qt only]=]
  app/commands/LateCommands.cpp [=[#include <qwidget.h>]=]
    [=[LateCommands.cpp: includes qwidget.h, but the command groups include of Qt only]=])

set(fixture ${CMAKE_CURRENT_LIST_DIR}/fixtures)
set(failures)
# Runs the check on a fresh copy of the fixture with Line added to File, or with the text Swapped
# of File replaced by Line; sets rc and out.
function(run_check file line)
  set(swapped "${ARGV2}")
  file(REMOVE_RECURSE ${WORK_DIR})
  file(COPY ${fixture}/ DESTINATION ${WORK_DIR})
  if(file STREQUAL "Layers.cmake")
    file(APPEND ${WORK_DIR}/Layers.cmake "${line}\n")
  elseif(file AND swapped)
    file(READ ${WORK_DIR}/tree/${file} text)
    string(FIND "${text}" "${swapped}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "The fixture's ${file} has no text \"${swapped}\" to replace")
    endif()
    string(REPLACE "${swapped}" "${line}" text "${text}")
    file(WRITE ${WORK_DIR}/tree/${file} "${text}")
  elseif(file)
    file(APPEND ${WORK_DIR}/tree/${file} "${line}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/tree -DLAYERS=${WORK_DIR}/Layers.cmake
                  -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckLayers.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(rc ${result} PARENT_SCOPE)
  set(out "${output}" PARENT_SCOPE)
endfunction()

run_check("" "")
if(NOT rc EQUAL 0)
  list(APPEND failures "the clean tree fails:\n${out}")
endif()
set(planted 0)
set(caught 0)
while(PLANTS)
  list(POP_FRONT PLANTS file line expected)
  run_check(${file} "${line}")
  math(EXPR planted "${planted} + 1")
  string(FIND "${out}" "${expected}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    list(APPEND failures "${line} in ${file}: expected a fault \"${expected}\", got:\n${out}")
  else()
    math(EXPR caught "${caught} + 1")
  endif()
endwhile()
# Faults of the groups' order, each made by replacing a text of the fixture (semicolons and all):
# the file, the text, what replaces it, what the check must say.
function(swap_plant file swapped line expected)
  run_check(${file} "${line}" "${swapped}")
  math(EXPR planted "${planted} + 1")
  string(FIND "${out}" "${expected}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    set(failures ${failures} "\"${swapped}\" made \"${line}\" in ${file}: expected a fault \"${expected}\", got:\n${out}")
  else()
    math(EXPR caught "${caught} + 1")
  endif()
  set(planted ${planted} PARENT_SCOPE)
  set(caught ${caught} PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
swap_plant(app/commands/CommandContext.h "  Early,\n  Late,  // calls Early\n" "  Late,  // calls Early\n  Early,\n"
  [=[CommandGroups.h: declares the groups Early, Late, but ECommandGroup orders them Late, Early]=])
swap_plant(app/commands/CommandGroups.h "  TEarlyCommands FEarly;\n  TLateCommands FLate;\n"
  "  TLateCommands FLate;\n  TEarlyCommands FEarly;\n"
  [=[CommandGroups.h: declares the groups Late, Early, but ECommandGroup orders them Early, Late]=])
swap_plant(app/commands/CommandGroups.h "  TLateCommands FLate;\n" "  TLateCommands FLate;\n  TLaterCommands FLater;\n"
  [=[CommandGroups.h: declares the groups Early, Late, Later, but ECommandGroup orders them Early, Late]=])
swap_plant(app/commands/CommandContext.h "  Window,\n" ""
  [=[ECommandGroup does not end with the window's own commands]=])
swap_plant(app/commands/CommandGroups.cpp "group(ECommandGroup::Late, FLate)" "group(ECommandGroup::Late, FEarly)"
  [=[CommandGroups.cpp: registers FEarly as the group Late]=])
swap_plant(app/commands/CommandGroups.cpp "group(ECommandGroup::Late, FLate)" "group(ECommandGroup::Early, FEarly)"
  [=[CommandGroups.cpp: registers FEarly twice]=])
file(REMOVE_RECURSE ${WORK_DIR})

if(failures)
  list(JOIN failures "\n" text)
  message(NOTICE "${text}")
  message(FATAL_ERROR "The layering check named ${caught} of ${planted} planted faults")
endif()
message(STATUS "The layering check passes the fixture and names each of ${planted} planted faults")
