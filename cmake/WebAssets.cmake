# The page's files inside the executable: the interface is built (npm run
# build) into the build tree, then our generator Brotli-compresses every file
# into a perfect-hash table that is compiled into brivane_context.

pkg_check_modules(BRIVANE_ASSETGEN_DEPS REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec libsodium)
add_executable(brivane_assetgen
  ${CMAKE_SOURCE_DIR}/cmake/assetgen/asset_gen.cpp
  ${CMAKE_SOURCE_DIR}/src/context/assets.cpp)
target_include_directories(brivane_assetgen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(brivane_assetgen PRIVATE PkgConfig::BRIVANE_ASSETGEN_DEPS)
if(BRIVANE_SANITIZE)
  # The generator runs during the build; it needs no sanitizer.
  target_compile_options(brivane_assetgen PRIVATE -fno-sanitize=all)
  target_link_options(brivane_assetgen PRIVATE -fno-sanitize=all)
endif()

set(BRIVANE_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(BRIVANE_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(BRIVANE_UI_STAMP ${CMAKE_BINARY_DIR}/ui-dist.stamp)
if(EXISTS ${BRIVANE_UI_DIR}/package.json)
  find_program(BRIVANE_NPM npm REQUIRED)
  file(GLOB_RECURSE BRIVANE_UI_SOURCES CONFIGURE_DEPENDS
    ${BRIVANE_UI_DIR}/src/* ${BRIVANE_UI_DIR}/public/*)
  list(FILTER BRIVANE_UI_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
  file(GLOB BRIVANE_UI_TOP CONFIGURE_DEPENDS
    ${BRIVANE_UI_DIR}/index.html ${BRIVANE_UI_DIR}/package.json ${BRIVANE_UI_DIR}/package-lock.json
    ${BRIVANE_UI_DIR}/vite.config.* ${BRIVANE_UI_DIR}/tsconfig*.json)
  add_custom_command(OUTPUT ${BRIVANE_UI_STAMP}
    COMMAND ${CMAKE_COMMAND} -E env BRIVANE_UPDATE_ENDPOINT=${BRIVANE_UPDATE_ENDPOINT}
            ${BRIVANE_NPM} run --silent build -- --outDir ${BRIVANE_UI_DIST} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${BRIVANE_UI_STAMP}
    WORKING_DIRECTORY ${BRIVANE_UI_DIR}
    DEPENDS ${BRIVANE_UI_SOURCES} ${BRIVANE_UI_TOP} ${CMAKE_SOURCE_DIR}/src/context/internals_name.txt
            ${CMAKE_SOURCE_DIR}/src/context/update_endpoint.txt
    COMMENT "Building the web interface"
    VERBATIM)
else()
  # No interface sources yet: a small stand-in page so the host can be built and tested.
  file(MAKE_DIRECTORY ${BRIVANE_UI_DIST}/assets)
  file(WRITE ${BRIVANE_UI_DIST}/index.html
"<!doctype html>
<html lang=\"fr\">
<head>
<meta charset=\"utf-8\">
<title>Brivane DMX</title>
<link rel=\"stylesheet\" href=\"/assets/index-00000000.css\">
<script type=\"module\" src=\"/assets/index-00000000.js\"></script>
</head>
<body><div id=\"root\">Brivane DMX</div></body>
</html>
")
  file(WRITE ${BRIVANE_UI_DIST}/assets/index-00000000.css "body{background:#08080c;color:#eee}\n")
  file(WRITE ${BRIVANE_UI_DIST}/assets/index-00000000.js "document.getElementById('root').dataset.ready='1';\n")
  add_custom_command(OUTPUT ${BRIVANE_UI_STAMP}
    COMMAND ${CMAKE_COMMAND} -E touch ${BRIVANE_UI_STAMP}
    COMMENT "Using the stand-in page")
endif()

set(BRIVANE_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
set(BRIVANE_ASSETS_BIN ${CMAKE_BINARY_DIR}/generated/embedded_assets.bin)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${BRIVANE_ASSETS_CPP} ${BRIVANE_ASSETS_BIN}
  COMMAND brivane_assetgen ${BRIVANE_UI_DIST} ${BRIVANE_ASSETS_CPP} ${BRIVANE_ASSETS_BIN}
  DEPENDS brivane_assetgen ${BRIVANE_UI_STAMP}
  COMMENT "Embedding the web interface"
  VERBATIM)
target_sources(brivane_context PRIVATE ${BRIVANE_ASSETS_CPP})

# The name of the page's internals object, one constant for host and page.
file(READ ${CMAKE_SOURCE_DIR}/src/context/internals_name.txt BRIVANE_INTERNALS_NAME)
string(STRIP "${BRIVANE_INTERNALS_NAME}" BRIVANE_INTERNALS_NAME)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/context/internals_name.txt)
target_compile_definitions(brivane_context PUBLIC BRIVANE_INTERNALS_NAME="${BRIVANE_INTERNALS_NAME}")

# Browser tests of the host: the headless program driven by Debian's chromium
# (playwright-core from ui/node_modules); skipped when either is missing.
find_program(BRIVANE_NODE node)
if(BRIVANE_NODE)
  add_test(NAME browser_host COMMAND ${BRIVANE_NODE} ${CMAKE_SOURCE_DIR}/tests/browser/host.test.mjs)
  set_tests_properties(browser_host PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77 RESOURCE_LOCK artnet_port
    ENVIRONMENT "BRIVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};BRIVANE_BINARY=$<TARGET_FILE:brivane>;BRIVANE_UI_DIST=${BRIVANE_UI_DIST};PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1")
endif()
