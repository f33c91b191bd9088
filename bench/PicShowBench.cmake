# One 1920x1080 transition frame of every style against a plain copy of such a frame.
add_executable(bench_picshow ${CMAKE_CURRENT_SOURCE_DIR}/PicShowBench.cpp)
target_link_libraries(bench_picshow PRIVATE kvplatform benchmark::benchmark)
