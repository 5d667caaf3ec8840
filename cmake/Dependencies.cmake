# Libraries of the backend. Modules add what they need here; every library is
# a Debian package installed by scripts/setup.sh.
set(BRIVANE_EXTRA_LIBS "")
