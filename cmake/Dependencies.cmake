# Libraries of the backend. Modules add what they need here; every library is
# a Debian package installed by scripts/setup.sh.
set(BRIVANE_EXTRA_LIBS "")

# USB DMX: serial port listing with USB identity.
pkg_check_modules(LIBSERIALPORT REQUIRED IMPORTED_TARGET libserialport)
list(APPEND BRIVANE_EXTRA_LIBS PkgConfig::LIBSERIALPORT)
