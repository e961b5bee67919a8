# orvella_write_version_script(OUTPUT file FILE_VERSION v PRODUCT_VERSION v
#     LANGUAGE n CODE_PAGE n FILE_FLAGS_MASK n FILE_OS n FILE_TYPE n
#     [FILE_SUBTYPE n] STRINGS "Key=Value"...)
#
# Writes the program's version resource as a resource script, at configure
# time, with nothing but CMake: in a cross-build the version tool cannot run
# on the build machine. The text is the one orvella_make_version_block
# writes (a test of the native build holds the two to the same bytes), so
# windres makes of it the same block the native executables carry.

function(orvella_version_script_hex value out)
  math(EXPR number "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" digits "${number}")
  string(TOUPPER "${digits}" digits)
  set(${out} "0x${digits}" PARENT_SCOPE)
endfunction()

function(orvella_version_script_hex4 value out)
  math(EXPR number "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" digits "${number}")
  string(TOUPPER "${digits}" digits)
  string(LENGTH "${digits}" length)
  while(length LESS 4)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out} "${digits}" PARENT_SCOPE)
endfunction()

# "1.5.0.16" -> "1,5,0,16"; missing parts are 0.
function(orvella_version_script_numbers version out)
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN parts "," numbers)
  set(${out} "${numbers}" PARENT_SCOPE)
endfunction()

# A string literal of a resource script: backslashes escaped, quotes doubled.
function(orvella_version_script_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(orvella_write_version_script)
  cmake_parse_arguments(V ""
    "OUTPUT;FILE_VERSION;PRODUCT_VERSION;LANGUAGE;CODE_PAGE;FILE_FLAGS_MASK;FILE_OS;FILE_TYPE;FILE_SUBTYPE"
    "STRINGS" ${ARGN})
  if(NOT DEFINED V_FILE_SUBTYPE)
    set(V_FILE_SUBTYPE 0)
  endif()
  orvella_version_script_numbers("${V_FILE_VERSION}" fileVersion)
  orvella_version_script_numbers("${V_PRODUCT_VERSION}" productVersion)
  orvella_version_script_hex("${V_FILE_FLAGS_MASK}" flagsMask)
  orvella_version_script_hex(0 flags)
  orvella_version_script_hex("${V_FILE_OS}" fileOs)
  orvella_version_script_hex("${V_FILE_TYPE}" fileType)
  orvella_version_script_hex("${V_FILE_SUBTYPE}" fileSubtype)
  orvella_version_script_hex4("${V_LANGUAGE}" languageDigits)
  orvella_version_script_hex4("${V_CODE_PAGE}" codePageDigits)
  orvella_version_script_hex("${V_LANGUAGE}" language)
  orvella_version_script_hex("${V_CODE_PAGE}" codePage)

  set(script "#pragma code_page(65001)\n1 VERSIONINFO\n")
  string(APPEND script "FILEVERSION ${fileVersion}\nPRODUCTVERSION ${productVersion}\n")
  string(APPEND script "FILEFLAGSMASK ${flagsMask}\nFILEFLAGS ${flags}\n")
  string(APPEND script "FILEOS ${fileOs}\nFILETYPE ${fileType}\nFILESUBTYPE ${fileSubtype}\n")
  string(APPEND script "BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"${languageDigits}${codePageDigits}\"\n    BEGIN\n")
  foreach(entry IN LISTS V_STRINGS)
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} key)
    math(EXPR valueStart "${split} + 1")
    string(SUBSTRING "${entry}" ${valueStart} -1 value)
    orvella_version_script_string("${key}" key)
    orvella_version_script_string("${value}" value)
    string(APPEND script "      VALUE ${key}, ${value}\n")
  endforeach()
  string(APPEND script "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", ${language}, ${codePage}\n  END\nEND\n")
  # Rewritten only when it changes, so that nothing is rebuilt for nothing.
  set(current "")
  if(EXISTS "${V_OUTPUT}")
    file(READ "${V_OUTPUT}" current)
  endif()
  if(NOT current STREQUAL script)
    file(WRITE "${V_OUTPUT}" "${script}")
  endif()
endfunction()
