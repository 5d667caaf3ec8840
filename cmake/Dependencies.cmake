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

# Desktop host: embedded page (Brotli), loopback HTTP host, and the window
# (GTK 3 + WebKitGTK 4.1) when both are installed.
pkg_check_modules(BRIVANE_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(BRIVANE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
list(APPEND BRIVANE_EXTRA_LIBS PkgConfig::BRIVANE_BROTLI PkgConfig::BRIVANE_HTTPLIB)
option(BRIVANE_WINDOW "Build the desktop window (GTK 3 + WebKitGTK 4.1)" ON)
if(BRIVANE_WINDOW)
  pkg_check_modules(BRIVANE_WEBKIT IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
endif()
if(BRIVANE_WEBKIT_FOUND)
  list(APPEND BRIVANE_EXTRA_LIBS PkgConfig::BRIVANE_WEBKIT)
  add_compile_definitions(BRIVANE_HAVE_WEBKIT=1)
endif()
