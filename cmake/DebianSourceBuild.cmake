# orvella_build_debian_source(PACKAGE <source package> TARGETS <target>...
#                             [ARGS <cmake option>...] SOURCE_DIR <var> BUILD_DIR <var>)
#
# For the Windows cross-build: fetches Debian's source of a library that has
# a CMake build of its own (scripts/fetch-debian-source.sh), configures it
# with this build's cross compiler and the options given, and builds the
# targets asked for, all while this build is configured. It is done once:
# a later configure finds the build there and only asks it to catch up.
# Built apart rather than added to this tree, so that its options, warnings
# and install rules stay its own.
function(orvella_build_debian_source)
  cmake_parse_arguments(D "" "PACKAGE;SOURCE_DIR;BUILD_DIR" "TARGETS;ARGS" ${ARGN})
  set(cache "${CMAKE_BINARY_DIR}/_deps/${D_PACKAGE}")
  execute_process(
    COMMAND ${ORVELLA_ROOT}/scripts/fetch-debian-source.sh ${D_PACKAGE} ${cache}
    OUTPUT_VARIABLE sourceDir
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE fetchResult)
  if(NOT fetchResult EQUAL 0 OR NOT EXISTS "${sourceDir}/CMakeLists.txt")
    message(FATAL_ERROR "Could not fetch Debian's ${D_PACKAGE} source into ${cache}")
  endif()
  set(buildDir "${cache}/build")
  # The toolchain file may be named relative to this build or to this tree.
  set(toolchain "${CMAKE_TOOLCHAIN_FILE}")
  if(NOT IS_ABSOLUTE "${toolchain}")
    if(EXISTS "${CMAKE_BINARY_DIR}/${toolchain}")
      set(toolchain "${CMAKE_BINARY_DIR}/${toolchain}")
    else()
      set(toolchain "${CMAKE_SOURCE_DIR}/${toolchain}")
    endif()
  endif()
  set(launchers)
  if(CMAKE_C_COMPILER_LAUNCHER)
    set(launchers -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})
  endif()
  if(NOT EXISTS "${buildDir}/CMakeCache.txt")
    message(STATUS "Configuring Debian's ${D_PACKAGE} for the cross-build in ${buildDir}")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -S ${sourceDir} -B ${buildDir} -G ${CMAKE_GENERATOR}
              -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX=${cache}/install ${launchers} ${D_ARGS}
      OUTPUT_VARIABLE output ERROR_VARIABLE output
      RESULT_VARIABLE configureResult)
    if(NOT configureResult EQUAL 0)
      file(REMOVE "${buildDir}/CMakeCache.txt")
      message(FATAL_ERROR "Configuring Debian's ${D_PACKAGE} failed:\n${output}")
    endif()
  endif()
  include(ProcessorCount)
  ProcessorCount(jobs)
  if(jobs EQUAL 0)
    set(jobs 2)
  endif()
  foreach(target ${D_TARGETS})
    execute_process(
      COMMAND ${CMAKE_COMMAND} --build ${buildDir} --target ${target} -j ${jobs}
      OUTPUT_VARIABLE output ERROR_VARIABLE output
      RESULT_VARIABLE buildResult)
    if(NOT buildResult EQUAL 0)
      message(FATAL_ERROR "Building ${target} of Debian's ${D_PACKAGE} failed:\n${output}")
    endif()
  endforeach()
  set(${D_SOURCE_DIR} "${sourceDir}" PARENT_SCOPE)
  set(${D_BUILD_DIR} "${buildDir}" PARENT_SCOPE)
endfunction()
