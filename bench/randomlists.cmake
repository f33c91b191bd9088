# The random list editor on a long list and the file search, timed against stat and find.
add_executable(bench_randomlists ${CMAKE_CURRENT_LIST_DIR}/RandomListBench.cpp)
target_link_libraries(bench_randomlists PRIVATE kvagent Qt6::Test)
target_compile_definitions(bench_randomlists PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_target_properties(bench_randomlists PROPERTIES AUTOUIC_SEARCH_PATHS "${CMAKE_SOURCE_DIR}/agent/dialogs")
