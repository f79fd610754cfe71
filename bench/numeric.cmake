# ns per extended operation, the x87 unit beside PortableExtended.
add_executable(bench_numeric ${CMAKE_CURRENT_LIST_DIR}/numeric_bench.cpp)
target_link_libraries(bench_numeric PRIVATE numeric benchmark::benchmark_main)

# The long comparison of PortableExtended with the x87 unit: numeric_sweep [pairs] [seed].
add_executable(numeric_sweep ${CMAKE_CURRENT_LIST_DIR}/numeric_sweep.cpp)
target_link_libraries(numeric_sweep PRIVATE numeric)
