# libxml2 for the Windows cross-build, built from Debian's source with the
# cross compiler: Debian ships no mingw-w64 build of it. Only what the report
# needs beside the parser and the writer stays in: no network, no
# compression, no iconv (the report is UTF-8 through and through), no
# programs, no Python.
#
# Defines the imported static library LibXml2::LibXml2.

include(${ORVELLA_ROOT}/cmake/DebianSourceBuild.cmake)
orvella_build_debian_source(
  PACKAGE libxml2
  TARGETS LibXml2
  ARGS -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PYTHON=OFF
       -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_HTTP=OFF
       -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF
  SOURCE_DIR libxml2Source
  BUILD_DIR libxml2Build)

# The build's own libxml/xmlversion.h first: the source carries one made for
# another configuration (with iconv).
add_library(LibXml2::LibXml2 STATIC IMPORTED GLOBAL)
set_target_properties(LibXml2::LibXml2 PROPERTIES
  IMPORTED_LOCATION ${libxml2Build}/libxml2.a
  INTERFACE_INCLUDE_DIRECTORIES "${libxml2Build};${libxml2Source}/include"
  INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC
  INTERFACE_LINK_LIBRARIES ws2_32)
