# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags, the ones dpkg-buildflags gives a package built
# with hardening=+all: fortified C library calls, stack protection, a
# read-only relocation table resolved at start, position-independent
# executables. Off under the sanitizers and the fuzzers, which bring their
# own checks and do not combine with _FORTIFY_SOURCE.
option(ORBELT_HARDENING "Build with Debian's hardening flags" ON)
if(NOT ORBELT_HARDENING OR ORBELT_SANITIZE OR ORBELT_BUILD_FUZZ)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# _FORTIFY_SOURCE needs the optimiser; a Debug build leaves it out.
add_compile_options(
  $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
  $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
  -fstack-protector-strong
  -fstack-clash-protection
  -Wformat
  -Werror=format-security)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  add_compile_options(-fcf-protection)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
