# Run by `cmake --install`: writes the files that name the installed programs by
# absolute path (the engine's bus activation file, the client's desktop entry)
# for the prefix of this install, and installs them.

# Both file formats split their Exec line on blanks and treat quotes,
# backslashes, '$' and '%' specially: a prefix with any of those cannot be named
# there as it stands.
if(CMAKE_INSTALL_PREFIX MATCHES "[ \t\n\"'\\\\$%`]")
  message(FATAL_ERROR "Cannot install into \"${CMAKE_INSTALL_PREFIX}\": the bus activation file and the desktop "
                      "entry cannot name a program below it (blank, quote, backslash, $, % or `)")
endif()
if(ZARNO_CHECK_PREFIX_ONLY)
  return()
endif()
# Installs into different prefixes may run at once (the install test does):
# each prefix's files are made in a folder of their own.
string(SHA1 prefix_key "${CMAKE_INSTALL_PREFIX}")
set(staging "${ZARNO_STAGING}/${prefix_key}")
cmake_path(APPEND CMAKE_INSTALL_PREFIX "${ZARNO_BINDIR}" OUTPUT_VARIABLE bindir)
cmake_path(APPEND CMAKE_INSTALL_PREFIX "${ZARNO_DATADIR}" OUTPUT_VARIABLE datadir)

set(ZARNO_ENGINE_PROGRAM "${bindir}/CorvexAPI")
configure_file("${ZARNO_TEMPLATES}/com.velmora.CorvexAPI.service.in"
               "${staging}/com.velmora.CorvexAPI.service" @ONLY)
file(INSTALL "${staging}/com.velmora.CorvexAPI.service" DESTINATION "${datadir}/dbus-1/services")

if(ZARNO_WITH_CLIENT)
  set(ZARNO_CLIENT_PROGRAM "${bindir}/Orvane")
  configure_file("${ZARNO_TEMPLATES}/com.velmora.Orvane.desktop.in"
                 "${staging}/com.velmora.Orvane.desktop" @ONLY)
  file(INSTALL "${staging}/com.velmora.Orvane.desktop" DESTINATION "${datadir}/applications")
endif()
file(REMOVE_RECURSE "${staging}")
