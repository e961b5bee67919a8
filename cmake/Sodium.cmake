# libsodium as the target orvella_sodium, for every folder that needs it
# (the updater's signatures, the report's SHA-256), set up once.
if(NOT TARGET orvella_sodium)
  if(WIN32)
    include(${ORVELLA_ROOT}/cmake/SodiumFromSource.cmake)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
    add_library(orvella_sodium INTERFACE)
    target_link_libraries(orvella_sodium INTERFACE PkgConfig::SODIUM)
  endif()
endif()
