# Start-up time of the real program on an X display (see bench/startup.sh). Needs Xlib's
# headers, which Qt's OpenGL development packages bring along.
find_package(X11)
if(X11_FOUND)
  add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
  target_link_libraries(bench_startup PRIVATE X11::X11)
  add_dependencies(bench_startup isilislem)
endif()
