# Reading a large JPEG for a shrunk wallpaper, against libjpeg's own reduced decoding.
add_executable(bench_jpeg ${CMAKE_CURRENT_LIST_DIR}/JpegBench.cpp)
target_link_libraries(bench_jpeg PRIVATE kvplatform benchmark::benchmark)
