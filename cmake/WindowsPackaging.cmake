# The Windows setup (NSIS) and the portable zip, made by the target
# windows-package in the cross-build:
#   Orvella-<version>-setup.exe     installs into Program Files, with a
#                                   Start-menu entry and an uninstaller
#   Orvella-<version>-portable.zip  the two programs and the licence in a
#                                   folder that keeps its settings itself

find_program(ORVELLA_MAKENSIS makensis)

set(ORVELLA_PUBLISHER "The Orvella developers")
set(ORVELLA_HOMEPAGE "https://orvella.example/")
set(ORVELLA_SETUP_FILE ${CMAKE_BINARY_DIR}/Orvella-${PROJECT_VERSION}-setup.exe)
set(ORVELLA_PORTABLE_ZIP ${CMAKE_BINARY_DIR}/Orvella-${PROJECT_VERSION}-portable.zip)
set(ORVELLA_ICON ${ORVELLA_ROOT}/winapp/orvella.ico)
set(ORVELLA_LICENSE ${ORVELLA_ROOT}/packaging/LICENSE.txt)
set(ORVELLA_WINDOW_EXE "$<TARGET_FILE:orvella>")
set(ORVELLA_CLI_EXE "$<TARGET_FILE:orvella-cli>")

# The zip's times are the last commit's, like the Debian package's.
include(${ORVELLA_ROOT}/cmake/SourceDate.cmake)

set(generated ${CMAKE_BINARY_DIR}/packaging)
configure_file(${ORVELLA_ROOT}/packaging/windows/orvella.nsi.in ${generated}/orvella.nsi.in @ONLY)
file(GENERATE OUTPUT ${generated}/orvella.nsi INPUT ${generated}/orvella.nsi.in)

set(portable ${generated}/portable)
if(ORVELLA_MAKENSIS)
  set(makeSetup ${ORVELLA_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${generated}/orvella.nsi)
else()
  set(makeSetup ${CMAKE_COMMAND} -E echo "windows-package: makensis is missing (Debian package nsis)"
      COMMAND ${CMAKE_COMMAND} -E false)
endif()
add_custom_target(windows-package
  COMMAND ${makeSetup}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${portable}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${portable}/Orvella
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVELLA_WINDOW_EXE} ${ORVELLA_CLI_EXE} ${portable}/Orvella/
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVELLA_LICENSE} ${portable}/Orvella/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${portable} ${CMAKE_COMMAND} -E tar cf ${ORVELLA_PORTABLE_ZIP} --format=zip
          "--mtime=${ORVELLA_SOURCE_DATE_RFC} GMT" Orvella/LICENSE.txt Orvella/orvella-cli.exe Orvella/orvella.exe
  COMMAND ${CMAKE_COMMAND} -E echo "windows-package: ${ORVELLA_SETUP_FILE} ${ORVELLA_PORTABLE_ZIP}"
  DEPENDS orvella orvella-cli ${generated}/orvella.nsi
  BYPRODUCTS ${ORVELLA_SETUP_FILE} ${ORVELLA_PORTABLE_ZIP}
  VERBATIM)
