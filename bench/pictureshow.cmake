# The picture show with 24-megapixel photos: the preparation of one picture (read at the show's
# reduced scale against a full-size read, each in a process of its own for its peak memory),
# and the real show on an Xvfb server of its own (time to the first picture, peak memory).
add_executable(bench_picture_show ${CMAKE_CURRENT_LIST_DIR}/PictureShowBench.cpp)
target_link_libraries(bench_picture_show PRIVATE kvcore PkgConfig::X11)
target_compile_definitions(bench_picture_show PRIVATE KV_SAVER_PROGRAM="$<TARGET_FILE:TovraSaver>"
  KV_MKDB_PROGRAM="$<TARGET_FILE:kvmkdb>")
add_dependencies(bench_picture_show TovraSaver kvmkdb)
