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
