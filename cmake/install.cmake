# What `cmake --install` puts on a desktop: the window program (with the module of its trend
# windows), the headless simulator, the measures and the plot program with their manual pages, the launcher entry, the icon in the hicolor theme at every size, the
# AppStream metadata, and the copyright and changelog. The Debian package (package.cmake) holds
# exactly these files under /usr.
#
# A command-line program gets its manual page from its --help with one line here (help2man, plus
# an include file of hand-written sections):
#   jtx_help2man_page(<target> NAME "<what it does, for whatis>" [INCLUDE packaging/<file>.h2m])
include(GNUInstallDirs)

set(JTX_INSTALL_COMPONENT jtx-topeni)
set(JTX_PACKAGE_NAME jtx-topeni)
set(JTX_MAINTAINER "JTX-topení maintainers <maintainers@users.noreply.c-seed-e975b024.example>")
# Debian's place, named after the package (GNUInstallDirs would use the CMake project's name).
set(JTX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${JTX_PACKAGE_NAME})
set(JTX_APPSTREAM_ID cz.jtx.topeni)
set(JTX_SCREENSHOT_URL
    "https://c-seed-e975b024.example/jtx-topeni/screenshots/operator-screen.png"
    CACHE STRING "Where the AppStream metadata says the screenshot of the operator screen is")
# The icon is drawn at 32 x 32; the larger sizes repeat its pixels (48 is 1.5 x: nearest pixel).
set(JTX_ICON_SIZES 48 64 128 256)

set(JTX_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${JTX_GENERATED_DIR}/man)
find_program(JTX_GZIP gzip REQUIRED)

# --- the release: the top entry of packaging/changelog, which must be this version's ---
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_lines ENCODING UTF-8)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^${JTX_PACKAGE_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with a '${JTX_PACKAGE_NAME} (VERSION)' "
                      "entry: ${changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
set(changelog_date "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .+>  (.+)$")
    set(changelog_date "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE JTX_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_status)
if(changelog_date STREQUAL "" OR NOT date_status EQUAL 0)
  message(FATAL_ERROR "packaging/changelog: no readable date in the newest entry's trailer line")
endif()
# The generated files carry the release's date, not the build's, so that a rebuild is identical.
execute_process(COMMAND date -u -d @${JTX_RELEASE_EPOCH} +%Y-%m-%d
                OUTPUT_VARIABLE JTX_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d @${JTX_RELEASE_EPOCH} "+%B %Y"
                OUTPUT_VARIABLE JTX_RELEASE_MONTH OUTPUT_STRIP_TRAILING_WHITESPACE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${PROJECT_SOURCE_DIR}/packaging/changelog
                                       ${PROJECT_SOURCE_DIR}/LICENSE)

# --- gzip -9n, as Debian wants manual pages and changelogs: `out` gets the compressed file ---
function(_jtx_gzip file out)
  add_custom_command(OUTPUT ${file}.gz COMMAND ${JTX_GZIP} -9nkf ${file} DEPENDS ${file} VERBATIM)
  set(${out} ${file}.gz PARENT_SCOPE)
endfunction()

# --- manual pages ---
add_custom_target(jtx-man-pages ALL)

# A hand-written page, SOURCE being packaging/<name>.<section>.in (@PROJECT_VERSION@ and
# @JTX_RELEASE_MONTH@, as help2man dates its pages, are filled in).
function(jtx_man_page source)
  get_filename_component(name ${source} NAME_WLE)
  string(REGEX REPLACE "^.*\\." "" section ${name})
  configure_file(${PROJECT_SOURCE_DIR}/${source} ${JTX_GENERATED_DIR}/man/${name} @ONLY)
  _jtx_gzip(${JTX_GENERATED_DIR}/man/${name} page)
  add_custom_target(jtx-man-${name} DEPENDS ${page})
  add_dependencies(jtx-man-pages jtx-man-${name})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${JTX_INSTALL_COMPONENT})
endfunction()

# A command-line program's page in section 1, generated from its --help.
function(jtx_help2man_page target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;INCLUDE" "")
  if(NOT arg_NAME)
    message(FATAL_ERROR "jtx_help2man_page(${target}): NAME is missing")
  endif()
  find_program(JTX_HELP2MAN help2man)
  if(NOT JTX_HELP2MAN)
    message(FATAL_ERROR "help2man is missing (Debian package help2man; scripts/install-deps.sh)")
  endif()
  set(page ${JTX_GENERATED_DIR}/man/${target}.1)
  set(include "")
  set(include_file "")
  if(arg_INCLUDE)
    set(include_file ${PROJECT_SOURCE_DIR}/${arg_INCLUDE})
    set(include --include=${include_file})
  endif()
  # help2man runs the program; the version comes from here, so --version is not needed.
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${JTX_RELEASE_EPOCH} LC_ALL=C.UTF-8
            ${JTX_HELP2MAN} --no-info --section=1 --name=${arg_NAME}
            --version-string=${PROJECT_VERSION} ${include} --output=${page}
            $<TARGET_FILE:${target}>
    DEPENDS ${target} ${include_file}
    COMMENT "Manual page ${target}(1) from ${target} --help"
    VERBATIM)
  _jtx_gzip(${page} page_gz)
  add_custom_target(jtx-man-${target} DEPENDS ${page_gz})
  add_dependencies(jtx-man-pages jtx-man-${target})
  install(FILES ${page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${JTX_INSTALL_COMPONENT})
endfunction()

# --- the programs and their pages ---
if(JTX_GUI)
  install(TARGETS jtx-topeni RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${JTX_INSTALL_COMPONENT})
  # The trend windows' module, where the program looks for it (programs/jtx-topeni).
  install(TARGETS jtx-trend-windows LIBRARY DESTINATION ${JTX_TREND_MODULE_DIR}
          COMPONENT ${JTX_INSTALL_COMPONENT})
  jtx_man_page(packaging/jtx-topeni.1.in)
endif()
install(TARGETS jtx-topeni-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT ${JTX_INSTALL_COMPONENT})
jtx_help2man_page(jtx-topeni-sim NAME "run the heating plant of jtx-topeni without a window"
                  INCLUDE packaging/jtx-topeni-sim.h2m)
install(TARGETS jtx-topeni-measure RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT ${JTX_INSTALL_COMPONENT})
jtx_help2man_page(jtx-topeni-measure NAME "measure how well the loops of a run of jtx-topeni did"
                  INCLUDE packaging/jtx-topeni-measure.h2m)

if(JTX_GUI)
  install(TARGETS jtx-topeni-plot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${JTX_INSTALL_COMPONENT})
  jtx_help2man_page(jtx-topeni-plot NAME "draw a run of the heating plant of jtx-topeni as charts"
                    INCLUDE packaging/jtx-topeni-plot.h2m)
endif()

# A stripping install (the package's) also drops what Debian's dh_strip drops: the compilers'
# version notes in .comment and .note.
set(JTX_INSTALLED_PROGRAMS ${CMAKE_INSTALL_BINDIR}/jtx-topeni-sim
    ${CMAKE_INSTALL_BINDIR}/jtx-topeni-measure)
if(JTX_GUI)
  list(APPEND JTX_INSTALLED_PROGRAMS ${CMAKE_INSTALL_BINDIR}/jtx-topeni
       ${CMAKE_INSTALL_BINDIR}/jtx-topeni-plot ${JTX_TREND_MODULE_DIR}/jtx-trend-windows.so)
endif()
foreach(program IN LISTS JTX_INSTALLED_PROGRAMS)
  install(
    CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot strip ${program}\")
      endif()
    endif()"
    COMPONENT ${JTX_INSTALL_COMPONENT})
endforeach()

# --- the desktop: launcher entry, icons, AppStream metadata ---
if(JTX_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/jtx-topeni.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${JTX_INSTALL_COMPONENT})

  set(icon ${PROJECT_SOURCE_DIR}/drawing/assets/jtx-topeni.png)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
          COMPONENT ${JTX_INSTALL_COMPONENT})
  add_executable(jtx-icon-scale ${PROJECT_SOURCE_DIR}/packaging/icon_scale.cpp)
  target_link_libraries(jtx-icon-scale PRIVATE Qt6::Gui)
  set_target_properties(jtx-icon-scale PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${JTX_GENERATED_DIR})
  set(icons "")
  foreach(size IN LISTS JTX_ICON_SIZES)
    set(dir ${JTX_GENERATED_DIR}/icons/${size}x${size})
    file(MAKE_DIRECTORY ${dir})
    add_custom_command(
      OUTPUT ${dir}/jtx-topeni.png
      COMMAND jtx-icon-scale ${icon} ${dir}/jtx-topeni.png ${size}
      DEPENDS jtx-icon-scale ${icon}
      VERBATIM)
    list(APPEND icons ${dir}/jtx-topeni.png)
    install(FILES ${dir}/jtx-topeni.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT ${JTX_INSTALL_COMPONENT})
  endforeach()
  add_custom_target(jtx-icons ALL DEPENDS ${icons})

  configure_file(${PROJECT_SOURCE_DIR}/packaging/${JTX_APPSTREAM_ID}.metainfo.xml.in
                 ${JTX_GENERATED_DIR}/${JTX_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${JTX_GENERATED_DIR}/${JTX_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${JTX_INSTALL_COMPONENT})
endif()

# --- copyright and changelog ---
# The copyright file in Debian's machine-readable format, with the notice and text of LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines ENCODING UTF-8)
set(JTX_COPYRIGHT "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(JTX_COPYRIGHT "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(JTX_COPYRIGHT STREQUAL "")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) YEAR HOLDER' line")
endif()
list(FILTER license_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(JTX_LICENSE_TEXT "")
set(started OFF)
foreach(line IN LISTS license_lines)
  if(NOT started AND line STREQUAL "")
    continue()
  endif()
  set(started ON)
  if(line STREQUAL "")
    string(APPEND JTX_LICENSE_TEXT " .\n")
  else()
    string(APPEND JTX_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" JTX_LICENSE_TEXT "${JTX_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${JTX_GENERATED_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${JTX_GENERATED_DIR}/changelog COPYONLY)
_jtx_gzip(${JTX_GENERATED_DIR}/changelog changelog_gz)
add_custom_target(jtx-changelog ALL DEPENDS ${changelog_gz})
install(FILES ${JTX_GENERATED_DIR}/copyright ${changelog_gz} DESTINATION ${JTX_INSTALL_DOCDIR}
        COMPONENT ${JTX_INSTALL_COMPONENT})

# The installed tree, checked from a scratch prefix: the files, the launcher entry, the icons,
# the AppStream metadata and the manual pages, and that the installed simulator runs.
if(JTX_TESTS AND JTX_GUI)
  add_test(NAME install.tree
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check-install-tree.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
endif()
