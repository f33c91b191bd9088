# The transition contact sheet: every effect style at 25, 50 and 75 %, as one PNG.
#   build/tools/kvpicsheet OUT.png [NEW-PICTURE [OLD-PICTURE]]
add_executable(kvpicsheet ${CMAKE_CURRENT_SOURCE_DIR}/PicShowSheet.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PicShowSheetLayout.h)
target_link_libraries(kvpicsheet PRIVATE kvplatform)
set_target_properties(kvpicsheet PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# The platform tests run the tool, so their build builds it (the tests are defined later).
function(kv_picsheet_for_tests)
  if(TARGET test_platform)
    add_dependencies(test_platform kvpicsheet)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kv_picsheet_for_tests)

# `cmake --build build --target picshow_sheet` writes build/picshow-sheet.png to look at.
add_custom_target(picshow_sheet
  COMMAND kvpicsheet ${CMAKE_BINARY_DIR}/picshow-sheet.png
  COMMENT "Rendering the transition contact sheet build/picshow-sheet.png")
