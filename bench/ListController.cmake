# Random list expansion and next-file choice.
add_executable(bench_getnextfile ${CMAKE_CURRENT_LIST_DIR}/GetNextFileBench.cpp)
target_link_libraries(bench_getnextfile PRIVATE kvcore benchmark::benchmark)

# Expands folders as pictures and prints the files, one a line; timed against find by
# bench/expand_vs_find.sh. It links the two archives and Qt Core only, not the whole interface
# of the core library, so that its start-up does not load the GUI and web libraries.
add_executable(kvexpand ${CMAKE_CURRENT_LIST_DIR}/ExpandMain.cpp)
add_dependencies(kvexpand kvcore kvplatform)
target_include_directories(kvexpand PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(kvexpand PRIVATE $<TARGET_FILE:kvcore> $<TARGET_FILE:kvplatform> Qt6::Core)
