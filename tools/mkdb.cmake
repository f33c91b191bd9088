# kvmkdb: writes a new configuration database from data/schema.sql, keyed with the database
# password. The install step runs it for dist/Data/configuration.dat.
add_executable(kvmkdb ${CMAKE_SOURCE_DIR}/tools/mkdb.cpp)
target_link_libraries(kvmkdb PRIVATE kvplatform)
qt_add_resources(kvmkdb kvschema PREFIX "/" BASE ${CMAKE_SOURCE_DIR}/data FILES ${CMAKE_SOURCE_DIR}/data/schema.sql)
