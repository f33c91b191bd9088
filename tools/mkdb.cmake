# kvmkdb: writes a new configuration database from data/schema.sql, keyed with the database
# password. The install step runs it for dist/Data/configuration.dat.
add_executable(kvmkdb ${CMAKE_SOURCE_DIR}/tools/mkdb.cpp)
target_link_libraries(kvmkdb PRIVATE kvplatform)
qt_add_resources(kvmkdb kvschema PREFIX "/" BASE ${CMAKE_SOURCE_DIR}/data FILES ${CMAKE_SOURCE_DIR}/data/schema.sql)
# The template a system install ships: each user's configuration is made from it.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/template/configuration.dat
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/template/configuration.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/template
  COMMAND kvmkdb ${CMAKE_BINARY_DIR}/template/configuration.dat
  DEPENDS kvmkdb ${CMAKE_SOURCE_DIR}/data/schema.sql VERBATIM)
add_custom_target(kvtemplate ALL DEPENDS ${CMAKE_BINARY_DIR}/template/configuration.dat)
install(FILES ${CMAKE_BINARY_DIR}/template/configuration.dat DESTINATION ${KV_SYSTEM_SHARE}/Data
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT system EXCLUDE_FROM_ALL)
