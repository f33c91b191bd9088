# The Flash control's player: Ruffle's runtime files (from npm, pinned in package-lock.json) are
# installed with the programs in ruffle/. A build tree uses them from node_modules/ directly.
set(KV_RUFFLE_DIR ${CMAKE_SOURCE_DIR}/node_modules/@ruffle-rs/ruffle)
if(NOT EXISTS ${KV_RUFFLE_DIR}/ruffle.js)
  message(WARNING "Ruffle is missing (${KV_RUFFLE_DIR}): run `npm ci` (scripts/install-deps.sh does); "
                  "the Flash control cannot play movies without it")
endif()
install(DIRECTORY ${KV_RUFFLE_DIR}/ DESTINATION ruffle COMPONENT dist
        FILES_MATCHING PATTERN "*.js" PATTERN "*.wasm" PATTERN "LICENSE*" PATTERN "package.json")
install(DIRECTORY ${KV_RUFFLE_DIR}/ DESTINATION ${KV_SYSTEM_SHARE}/ruffle COMPONENT system EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.js" PATTERN "*.wasm" PATTERN "LICENSE*" PATTERN "package.json")
