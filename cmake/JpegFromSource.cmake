# libjpeg-turbo for the Windows cross-build, built from Debian's source with
# the cross compiler: Debian ships no mingw-w64 build of it. The libjpeg API
# only, without the SIMD code (it needs NASM, and the decode check reads
# small pictures at 1/8 scale), and without the TurboJPEG API and programs.
#
# Defines the imported static library JPEG::JPEG, as find_package(JPEG) does.

include(${ORVELLA_ROOT}/cmake/DebianSourceBuild.cmake)
orvella_build_debian_source(
  PACKAGE libjpeg-turbo
  TARGETS jpeg-static
  ARGS -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  SOURCE_DIR jpegSource
  BUILD_DIR jpegBuild)

add_library(JPEG::JPEG STATIC IMPORTED GLOBAL)
set_target_properties(JPEG::JPEG PROPERTIES
  IMPORTED_LOCATION ${jpegBuild}/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES "${jpegSource};${jpegBuild}")
