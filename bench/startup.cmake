# Start-up time of the real program on an X display (see bench/startup.sh). Needs Xlib's
# headers, which Qt's OpenGL development packages bring along. The window's size comes from
# the scripts' shared geometry.
find_package(X11)
if(X11_FOUND)
  set(geometry ${PROJECT_SOURCE_DIR}/tests/ui/window_geometry.sh)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${geometry})
  file(STRINGS ${geometry} window_size REGEX "^window_(width|height)=[0-9]+$")
  list(TRANSFORM window_size REPLACE "^window_(width|height)=" "ISILISLEM_WINDOW_\\1=")
  string(TOUPPER "${window_size}" window_size)
  list(LENGTH window_size found)
  if(NOT found EQUAL 2)
    message(FATAL_ERROR "no window_width and window_height in ${geometry}")
  endif()

  add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
  target_compile_definitions(bench_startup PRIVATE ${window_size})
  target_link_libraries(bench_startup PRIVATE X11::X11)
  add_dependencies(bench_startup isilislem)
endif()
