# Read by cpack before it packs: the package's dates, and refusals to pack
# a program that would update itself behind the package manager's back or
# that looks for its window outside /usr.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH_FOR_PACKAGE}")
endif()
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_ORVELLA_UPDATE_URL STREQUAL "")
  message(FATAL_ERROR "This build checks ${CPACK_ORVELLA_UPDATE_URL} for updates; a package is updated by "
                      "its package manager. Configure it with -DORVELLA_UPDATE_URL= (make package does).")
endif()
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "This build installs into ${CPACK_PACKAGING_INSTALL_PREFIX}; a Debian package's programs "
                      "live in /usr. Configure it with -DCMAKE_INSTALL_PREFIX=/usr (make package does).")
endif()
