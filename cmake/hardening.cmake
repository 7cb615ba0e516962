# Hardening of the build types that ship (Release, RelWithDebInfo, MinSizeRel): the flags that
# Debian's dpkg-buildflags gives a package with every hardening feature on (stack protector,
# _FORTIFY_SOURCE, full RELRO with immediate binding; PIE is the compiler's default there), asked
# from dpkg-buildflags itself so that they follow Debian's toolchain. Its optimisation, debug and
# path-mapping choices are dropped: the build type keeps its own. Debug builds stay as they are:
# _FORTIFY_SOURCE needs optimisation, and the sanitizers do that checking there.
option(JTX_HARDENING "Harden the optimised build types as Debian hardens its packages" ON)

set(JTX_HARDENED_CONFIGS Release RelWithDebInfo MinSizeRel)

# Used where dpkg-buildflags is missing: what it gives on Debian 12 for C++.
set(JTX_HARDENING_FALLBACK_CPPFLAGS -D_FORTIFY_SOURCE=2)
set(JTX_HARDENING_FALLBACK_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
set(JTX_HARDENING_FALLBACK_LDFLAGS -Wl,-z,relro -Wl,-z,now)

# The plant computes in x87 extended precision: a flag that changes floating-point results or the
# precision of long double must never come in, neither from dpkg-buildflags (DEB_CXXFLAGS_APPEND,
# buildflags.conf) nor from the CMake flags.
set(JTX_FLOAT_CHANGING_FLAGS_REGEX
    "^-(Ofast|ffast-math|funsafe-math-optimizations|fassociative-math|freciprocal-math|ffinite-math-only|fno-signed-zeros|fno-trapping-math|fcx-limited-range|ffp-contract=fast|mfpmath=.*|mpc(32|64|80)|mlong-double-.*|m96bit-long-double|m128bit-long-double)$")

function(_jtx_refuse_float_changing_flags source)
  foreach(flag IN LISTS ARGN)
    if(flag MATCHES "${JTX_FLOAT_CHANGING_FLAGS_REGEX}")
      message(FATAL_ERROR "${source} gives ${flag}, which changes floating-point results of the "
                          "plant; remove it")
    endif()
  endforeach()
endfunction()

foreach(variable CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO
                 CMAKE_CXX_FLAGS_MINSIZEREL CMAKE_CXX_FLAGS_DEBUG)
  separate_arguments(flags UNIX_COMMAND "${${variable}}")
  _jtx_refuse_float_changing_flags(${variable} ${flags})
endforeach()

# `out` gets the list of flags dpkg-buildflags gives for `kind` (CPPFLAGS, CXXFLAGS, LDFLAGS),
# without those the build type decides.
function(_jtx_dpkg_buildflags program kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${program} --get
            ${kind}
    OUTPUT_VARIABLE text
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --get ${kind} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${text}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|f(file|debug|macro)-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(JTX_HARDENING)
  find_program(JTX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(JTX_DPKG_BUILDFLAGS)
    _jtx_dpkg_buildflags(${JTX_DPKG_BUILDFLAGS} CPPFLAGS cppflags)
    _jtx_dpkg_buildflags(${JTX_DPKG_BUILDFLAGS} CXXFLAGS cxxflags)
    _jtx_dpkg_buildflags(${JTX_DPKG_BUILDFLAGS} LDFLAGS ldflags)
    set(source "dpkg-buildflags")
  else()
    set(cppflags ${JTX_HARDENING_FALLBACK_CPPFLAGS})
    set(cxxflags ${JTX_HARDENING_FALLBACK_CXXFLAGS})
    set(ldflags ${JTX_HARDENING_FALLBACK_LDFLAGS})
    set(source "the built-in list (no dpkg-buildflags)")
  endif()

  _jtx_refuse_float_changing_flags("${source}" ${cppflags} ${cxxflags} ${ldflags})

  string(JOIN "," configs ${JTX_HARDENED_CONFIGS})
  set(hardened "$<CONFIG:${configs}>")
  foreach(flag IN LISTS cppflags cxxflags)
    add_compile_options("$<${hardened}:${flag}>")
  endforeach()
  # PIE even where the compiler does not default to it; a target that needs -fPIC (Qt's) gets
  # that after these options, and it wins.
  add_compile_options("$<${hardened}:-fPIE>")
  foreach(flag IN LISTS ldflags)
    string(REPLACE "," "$<COMMA>" flag "${flag}")
    add_link_options("$<${hardened}:${flag}>")
  endforeach()
  add_link_options("$<$<AND:${hardened},$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-pie>")

  string(REPLACE ";" " " shown "${cppflags};${cxxflags};-fPIE | ${ldflags};-pie")
  message(STATUS "Hardening of ${configs} from ${source}: ${shown}")
endif()
