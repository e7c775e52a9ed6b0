# The hardening flags Debian builds its own packages with, as dpkg-buildflags
# gives them with every hardening feature on (fortified functions, stack
# protector, read-only relocations bound at start-up), for the package
# build. Its -O2 and -g are left out: the build type decides optimisation,
# and the package's binary is stripped anyway.
find_program(KALIMORA_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${KALIMORA_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-O[0-9sgz]?$|^-g[0-9]?$")
  set(kalimora_debian_${kind} ${flags})
endforeach()
add_compile_options(${kalimora_debian_CPPFLAGS} ${kalimora_debian_CXXFLAGS})
add_link_options(${kalimora_debian_LDFLAGS})
message(STATUS "Debian hardening: ${kalimora_debian_CPPFLAGS} ${kalimora_debian_CXXFLAGS} ${kalimora_debian_LDFLAGS}")
