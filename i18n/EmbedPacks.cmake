# Turns the language packs and their catalogue into a C++ source file, so the
# program carries them inside itself and finds each one by its identifier.
#   cmake -DPACK_DIR=<folder> -DOUTPUT=<file.cpp> -P EmbedPacks.cmake
# Every *.ini becomes a resource named after the file without ".ini"; the
# catalogue file LANGUAGES keeps its name. The bytes go in unchanged.

file(GLOB packFiles LIST_DIRECTORIES false "${PACK_DIR}/*.ini")
list(SORT packFiles)
list(PREPEND packFiles "${PACK_DIR}/LANGUAGES")

set(arrays "")
set(entries "")
set(index 0)
foreach(packFile IN LISTS packFiles)
  get_filename_component(name "${packFile}" NAME)
  string(REGEX REPLACE "\\.ini$" "" name "${name}")
  if(NOT name MATCHES "^[A-Z_]+$")
    message(FATAL_ERROR "${packFile}: a resource name is upper-case letters and underscores")
  endif()
  file(READ "${packFile}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  # Sixteen bytes a line keeps the generated file readable in a diff.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kResource${index}[] = {\n    ${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", kResource${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp"
"// Generated from the language packs by EmbedPacks.cmake; edit the packs, not this file.
#include \"i18n/EmbeddedResources.h\"

namespace orvella {

namespace {
${arrays}
const TEmbeddedResource kResources[] = {
${entries}};
}  // namespace

std::span<const TEmbeddedResource> EmbeddedResources() { return kResources; }

}  // namespace orvella
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
