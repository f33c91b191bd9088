# The Flash control: how long a movie takes to load into the warmed-up player page.
add_executable(bench_flash ${CMAKE_CURRENT_SOURCE_DIR}/FlashLoadBench.cpp)
target_link_libraries(bench_flash PRIVATE kvcore kvflash Qt6::Test benchmark::benchmark)
