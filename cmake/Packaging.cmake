# The Debian package: everything `cmake --install` puts under /usr, plus the
# files a package owes its users (man pages, AppStream metadata, copyright,
# changelog), packed by `cpack -G DEB`. The Makefile's `package` target runs
# it in a build of its own with the online update off.
#
# Dates in the package come from SOURCE_DATE_EPOCH, which defaults to the
# time of the last commit: two builds of one commit give the same bytes.

include(GNUInstallDirs)

set(ORVELLA_MAINTAINER "The Orvella developers <dev@orvella.example>")
set(ORVELLA_HOMEPAGE "https://orvella.example/")

include(${ORVELLA_ROOT}/cmake/SourceDate.cmake)

set(packaging ${ORVELLA_ROOT}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})

configure_file(${packaging}/org.orvella.orvella.metainfo.xml.in ${generated}/org.orvella.orvella.metainfo.xml @ONLY)
configure_file(${packaging}/man/orvella.1.in ${generated}/orvella.1 @ONLY)
configure_file(${packaging}/man/orvella-cli.1.in ${generated}/orvella-cli.1 @ONLY)
file(WRITE ${generated}/changelog.new
  "orvella (${PROJECT_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- ${ORVELLA_MAINTAINER}  ${ORVELLA_SOURCE_DATE_RFC} +0000\n")
configure_file(${generated}/changelog.new ${generated}/changelog COPYONLY)

# Debian keeps man pages and changelogs compressed; -n leaves the name and
# time out of the gzip header.
set(compressed "")
foreach(file orvella.1 orvella-cli.1 changelog)
  add_custom_command(OUTPUT ${generated}/${file}.gz
    COMMAND sh -c "gzip -9n < '${generated}/${file}' > '${generated}/${file}.gz'"
    DEPENDS ${generated}/${file}
    VERBATIM)
  list(APPEND compressed ${generated}/${file}.gz)
endforeach()
add_custom_target(orvella_package_files ALL DEPENDS ${compressed})

install(FILES ${generated}/org.orvella.orvella.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/orvella.1.gz ${generated}/orvella-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The launcher is described in orvella(1).
file(CREATE_LINK orvella.1.gz ${generated}/orvella-pkexec.1.gz SYMBOLIC)
install(FILES ${generated}/orvella-pkexec.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/debian/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvella)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvella)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orvella developers")
set(CPACK_PACKAGE_CONTACT "${ORVELLA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recover lost JPEG pictures from memory cards and disks")
set(CPACK_PACKAGE_DESCRIPTION "Orvella reads a drive as raw bytes, from the first to the last, and saves
every JPEG picture it finds into a folder. Deleted pictures, pictures on a
card that was formatted since and pictures on a damaged file system are
found too. The drive is only read, never written to.
.
The package holds the window (started from the menu through polkit, since
reading whole drives needs root) and the command line program orvella-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVELLA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVELLA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menu entry starts the window through pkexec.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pkexec | policykit-1")
set(CPACK_STRIP_FILES ON)
# The launcher and the polkit policy name the window by the configured
# prefix, so the package holds what a build for /usr installs.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Only what the install rules name goes in, not the whole tree's.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Orvella;ALL;/")
set(CPACK_SOURCE_DATE_EPOCH_FOR_PACKAGE "${ORVELLA_SOURCE_DATE_EPOCH}")
set(CPACK_ORVELLA_UPDATE_URL "${ORVELLA_UPDATE_URL}")
set(CPACK_PROJECT_CONFIG_FILE ${ORVELLA_ROOT}/cmake/PackagingRun.cmake)
include(CPack)
