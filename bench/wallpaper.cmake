# Wallpaper change as a process, against xwallpaper: bench/wallpaper_bench.sh.
add_executable(kvsetwallpaper ${CMAKE_CURRENT_LIST_DIR}/kvsetwallpaper.cpp)
target_link_libraries(kvsetwallpaper PRIVATE kvcore)
# Load only the libraries it uses (not the whole of Qt that kvcore may bring).
target_link_options(kvsetwallpaper PRIVATE -Wl,--as-needed)
add_custom_target(bench_wallpaper
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/wallpaper_bench.sh $<TARGET_FILE:kvsetwallpaper>
  DEPENDS kvsetwallpaper USES_TERMINAL)
# Resident memory of the installed agent at start and over wallpaper changes.
add_custom_target(bench_agent_memory
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${CMAKE_BINARY_DIR}/bench-install
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/agent_memory.sh ${CMAKE_BINARY_DIR}/bench-install "${DB_PASSWORD}"
  DEPENDS Tovra4 USES_TERMINAL)
