add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_include_directories(bench_engine PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
target_link_libraries(bench_engine PRIVATE engine benchmark::benchmark_main)
