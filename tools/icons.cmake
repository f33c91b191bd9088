# kvicons: draws the agent's icon into the hicolor theme sizes at build time.
add_executable(kvicons ${CMAKE_SOURCE_DIR}/tools/icons.cpp)
target_link_libraries(kvicons PRIVATE kvagent)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icons/hicolor/256x256/apps/kestrava-vurada.png
  COMMAND kvicons ${CMAKE_BINARY_DIR}/icons/hicolor DEPENDS kvicons VERBATIM)
add_custom_target(kvicontheme ALL DEPENDS ${CMAKE_BINARY_DIR}/icons/hicolor/256x256/apps/kestrava-vurada.png)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION share/icons COMPONENT system EXCLUDE_FROM_ALL)
