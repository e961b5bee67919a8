# libxml2 as the target LibXml2::LibXml2: Debian's package on Linux, built
# from Debian's source for the Windows cross-build.
if(NOT TARGET LibXml2::LibXml2)
  if(WIN32)
    include(${ORVELLA_ROOT}/cmake/LibXml2FromSource.cmake)
  else()
    find_package(LibXml2 REQUIRED)
  endif()
endif()
