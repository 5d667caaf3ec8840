# Libraries of the backend. Modules add what they need here; every library is
# a Debian package installed by scripts/setup.sh.
set(BRIVANE_EXTRA_LIBS "")

# USB DMX: serial port listing with USB identity.
pkg_check_modules(LIBSERIALPORT REQUIRED IMPORTED_TARGET libserialport)
list(APPEND BRIVANE_EXTRA_LIBS PkgConfig::LIBSERIALPORT)

# Fixture library: raw DEFLATE profiles (zlib), Unicode lower-casing and letter classes for search (ICU).
pkg_check_modules(BRIVANE_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(BRIVANE_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
list(APPEND BRIVANE_EXTRA_LIBS PkgConfig::BRIVANE_ZLIB PkgConfig::BRIVANE_ICU)

# Desktop host: embedded page (Brotli), the loopback HTTP and WebSocket host
# (Boost.Beast and Asio, headers only), and the window (GTK 3 + WebKitGTK 4.1,
# with GTK's own libepoxy to read the OpenGL renderer) when they are installed.
pkg_check_modules(BRIVANE_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
find_package(Boost 1.81 REQUIRED)
list(APPEND BRIVANE_EXTRA_LIBS PkgConfig::BRIVANE_BROTLI Boost::headers)
option(BRIVANE_WINDOW "Build the desktop window (GTK 3 + WebKitGTK 4.1)" ON)
if(BRIVANE_WINDOW)
  pkg_check_modules(BRIVANE_WEBKIT IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 epoxy)
endif()
if(BRIVANE_WEBKIT_FOUND)
  list(APPEND BRIVANE_EXTRA_LIBS PkgConfig::BRIVANE_WEBKIT)
  add_compile_definitions(BRIVANE_HAVE_WEBKIT=1)
endif()

# Updater: HTTPS transfers (libcurl) and minisign signatures (libsodium).
pkg_check_modules(BRIVANE_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(BRIVANE_SODIUM REQUIRED IMPORTED_TARGET libsodium)
list(APPEND BRIVANE_EXTRA_LIBS PkgConfig::BRIVANE_CURL PkgConfig::BRIVANE_SODIUM)
# The release description's address and the public key that verifies every
# release (a minisign public-key file in base64; its secret half never ships).
# The default release address lives in one file that the interface's build
# reads too (the about box names its host).
file(STRINGS ${CMAKE_SOURCE_DIR}/src/context/update_endpoint.txt BRIVANE_DEFAULT_UPDATE_ENDPOINT LIMIT_COUNT 1)
set(BRIVANE_UPDATE_ENDPOINT "${BRIVANE_DEFAULT_UPDATE_ENDPOINT}" CACHE STRING
  "HTTPS address of the release description (path /latest.json)")
set(BRIVANE_UPDATE_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDAxMkVBQTFFMEMxOUI3MjQKUldRa3R4a01IcW91QVFvM0NxYTkvT21FUEVpLzkrN0dwZWFTS1k2b2RHc3FQREhva2pxcmFuSUkK"
  CACHE STRING "minisign public key of the releases, 152 base64 characters")
if(NOT BRIVANE_UPDATE_ENDPOINT MATCHES "^https://[^/?#]+/latest\\.json$")
  message(FATAL_ERROR "BRIVANE_UPDATE_ENDPOINT must be an https address whose path is /latest.json")
endif()
if(NOT BRIVANE_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+$")
  message(FATAL_ERROR "BRIVANE_UPDATE_PUBKEY must be base64 without padding")
endif()
string(LENGTH "${BRIVANE_UPDATE_PUBKEY}" BRIVANE_PUBKEY_LENGTH)
if(NOT BRIVANE_PUBKEY_LENGTH EQUAL 152)
  message(FATAL_ERROR "BRIVANE_UPDATE_PUBKEY must be 152 characters long")
endif()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/context/updater_settings.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "BRIVANE_UPDATE_ENDPOINT=\"${BRIVANE_UPDATE_ENDPOINT}\""
  "BRIVANE_UPDATE_PUBKEY=\"${BRIVANE_UPDATE_PUBKEY}\"")
