# Reading a large BMP and GIF for a 1920x1080 screen: read reduced while decoding against a whole read,
# each read in a process of its own for its peak memory.
add_executable(bench_picture_read ${CMAKE_CURRENT_LIST_DIR}/PictureReadBench.cpp)
target_link_libraries(bench_picture_read PRIVATE kvplatform ${GIF_LIBRARY})
