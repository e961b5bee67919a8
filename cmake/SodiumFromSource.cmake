# libsodium for the Windows cross-build, compiled from Debian's source with
# the cross compiler: Debian ships no mingw-w64 build of it. Only the portable
# C code is built (no assembly, no CPU-specific variants); the updater needs
# nothing but Ed25519, BLAKE2b and SHA-256, none of them in a hot loop.
#
# Defines the static library target orvella_sodium.

set(ORVELLA_SODIUM_CACHE "${CMAKE_BINARY_DIR}/_deps/sodium" CACHE PATH
  "Folder holding (or receiving) Debian's libsodium source for the cross-build")

execute_process(
  COMMAND ${ORVELLA_ROOT}/scripts/fetch-debian-source.sh libsodium ${ORVELLA_SODIUM_CACHE}
  OUTPUT_VARIABLE sodiumRoot
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE fetchResult)
if(NOT fetchResult EQUAL 0 OR NOT EXISTS "${sodiumRoot}/src/libsodium")
  message(FATAL_ERROR "Could not fetch the libsodium source into ${ORVELLA_SODIUM_CACHE}")
endif()

enable_language(C)

set(sodiumSource ${sodiumRoot}/src/libsodium)
file(GLOB_RECURSE sodiumFiles CONFIGURE_DEPENDS ${sodiumSource}/*.c)

# version.h is made by configure in an autotools build; the numbers come from
# configure.ac so that they follow the source.
file(STRINGS ${sodiumRoot}/configure.ac initLine REGEX "^AC_INIT\\(\\[libsodium\\],\\[[0-9.]+\\]")
string(REGEX REPLACE ".*\\],\\[([0-9.]+)\\].*" "\\1" VERSION "${initLine}")
file(STRINGS ${sodiumRoot}/configure.ac majorLine REGEX "^SODIUM_LIBRARY_VERSION_MAJOR=")
string(REGEX REPLACE ".*=" "" SODIUM_LIBRARY_VERSION_MAJOR "${majorLine}")
file(STRINGS ${sodiumRoot}/configure.ac minorLine REGEX "^SODIUM_LIBRARY_VERSION_MINOR=")
string(REGEX REPLACE ".*=" "" SODIUM_LIBRARY_VERSION_MINOR "${minorLine}")
set(SODIUM_LIBRARY_MINIMAL_DEF "")
# The headers go beside it, as an installed library has them.
set(sodiumGenerated ${CMAKE_CURRENT_BINARY_DIR}/sodium-include)
file(COPY ${sodiumSource}/include/ DESTINATION ${sodiumGenerated} FILES_MATCHING PATTERN "*.h")
configure_file(${sodiumSource}/include/sodium/version.h.in ${sodiumGenerated}/sodium/version.h @ONLY)

add_library(orvella_sodium STATIC ${sodiumFiles})
target_include_directories(orvella_sodium SYSTEM PUBLIC ${sodiumGenerated})
target_include_directories(orvella_sodium PRIVATE ${sodiumGenerated}/sodium)
target_compile_definitions(orvella_sodium PUBLIC SODIUM_STATIC=1)
# What configure would find for x86-64 mingw-w64 with gcc, short of the
# CPU-specific code paths.
target_compile_definitions(orvella_sodium PRIVATE
  CONFIGURED=1 NATIVE_LITTLE_ENDIAN=1 HAVE_TI_MODE=1 HAVE_C_VARARRAYS=1)
# Someone else's code: its warnings are not ours to read in every build.
target_compile_options(orvella_sodium PRIVATE -w)
set_target_properties(orvella_sodium PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
# RtlGenRandom (randombytes) lives in advapi32.
target_link_libraries(orvella_sodium PUBLIC advapi32)
