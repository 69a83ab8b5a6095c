# The floors of the product (ARBENIX_FOLDERS, foundation first) as libraries.
#
# core_<folder> links Qt Core/Network and the core library of the floor below
# it (and so every lower floor); gui_<folder> links its own core half and the
# gui library of the floor below. Each floor compiles against an include view
# (build/floors/<folder>/) holding symbolic links to its own folder and the
# folders below it only: "app/X.h" or <app/X.h> written in lanupdate/ is not
# found. The link check below makes the linker keep the same order.

set(previous "")
set(visible "")
foreach(folder IN LISTS ARBENIX_FOLDERS)
  list(APPEND visible ${folder})
  set(view ${CMAKE_BINARY_DIR}/floors/${folder})
  file(MAKE_DIRECTORY ${view})
  # A folder that no longer sits below (the order changed) leaves the view.
  file(GLOB linked LIST_DIRECTORIES true RELATIVE ${view} ${view}/*)
  foreach(name IN LISTS linked)
    if(NOT name IN_LIST visible)
      file(REMOVE ${view}/${name})
    endif()
  endforeach()
  foreach(lower IN LISTS visible)
    if(NOT EXISTS ${view}/${lower})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${lower} ${view}/${lower} SYMBOLIC)
    endif()
  endforeach()

  add_library(core_${folder} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(core_${folder} PUBLIC Qt6::Core Qt6::Network QuaZip::QuaZip)
  target_include_directories(core_${folder} PUBLIC ${view})
  target_compile_definitions(core_${folder} PUBLIC ARBENIX_CATALOG_HOST="${ARBENIX_CATALOG_HOST}")

  add_library(gui_${folder} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(gui_${folder} PUBLIC core_${folder} Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Svg)
  target_include_directories(gui_${folder} PUBLIC ${view})

  if(previous)
    target_link_libraries(core_${folder} PUBLIC core_${previous})
    target_link_libraries(gui_${folder} PUBLIC gui_${previous})
  endif()
  set(previous ${folder})
endforeach()

# Every floor library linked on its own into a shared object that may leave
# no symbol undefined: code that calls into a higher floor (whatever way its
# declaration was reached) fails to link. Sanitizer and fuzzer builds leave
# their runtimes' symbols to the executable, so the check runs in normal builds.
option(ARBENIX_CHECK_FLOOR_LINKS "Link every floor library alone with no undefined symbols" ON)
function(arbenix_check_floor_links)
  if(NOT ARBENIX_CHECK_FLOOR_LINKS OR ARBENIX_SANITIZE OR ARBENIX_FUZZ)
    return()
  endif()
  foreach(folder IN LISTS ARBENIX_FOLDERS)
    foreach(half core gui)
      set(lib ${half}_${folder})
      add_library(floorcheck_${lib} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
      target_link_libraries(floorcheck_${lib} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
      target_link_options(floorcheck_${lib} PRIVATE LINKER:--no-undefined)
      set_target_properties(floorcheck_${lib} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/floorcheck)
    endforeach()
  endforeach()
endfunction()
