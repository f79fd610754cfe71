add_executable(bench_chart ${CMAKE_CURRENT_LIST_DIR}/ui_chart_bench.cpp)
target_link_libraries(bench_chart PRIVATE isilislem_ui benchmark::benchmark)

add_executable(bench_command ${CMAKE_CURRENT_LIST_DIR}/command_bench.cpp)
target_link_libraries(bench_command PRIVATE isilislem_ui)
