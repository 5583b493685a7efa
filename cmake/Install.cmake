# Installing under the FHS and the Debian package.
#   cmake --install build --prefix P     P/bin, P/lib/tavlo/plugins, P/share/...
#   (cd build && cpack -G DEB)           tavlo_VERSION_ARCH.deb
set(data_dir ${TAVLO_SOURCE_ROOT}/data)

foreach(program TavloRun TavloDesk tvlink tvpack)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()
foreach(plugin tavlo_spi_qtimage tavlo_spi_mag)
  if(TARGET ${plugin})
    install(TARGETS ${plugin} LIBRARY DESTINATION lib/tavlo/plugins
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()

if(TARGET demo)
  set(demo_build ${CMAKE_BINARY_DIR}/demo)
  install(FILES ${demo_build}/Demo.tvp ${demo_build}/melody.mid ${demo_build}/chime.wav ${demo_build}/click.wav
          DESTINATION share/tavlo/demo)
endif()

install(FILES ${data_dir}/io.github.tavlo.TavloRun.desktop ${data_dir}/io.github.tavlo.TavloDesk.desktop
        DESTINATION share/applications)
install(FILES ${data_dir}/tavlo-mime.xml DESTINATION share/mime/packages RENAME io.github.tavlo.xml)
install(FILES ${data_dir}/io.github.tavlo.TavloDesk.metainfo.xml DESTINATION share/metainfo)
if(TARGET tavlo_art)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/share/icons/hicolor DESTINATION share/icons)
  install(FILES ${CMAKE_BINARY_DIR}/share/tavlo/defimage.bmp DESTINATION share/tavlo)
endif()

# Manual pages made from each program's --help.
find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT TAVLO_FUZZ)
  set(man_pages)
  set(man_TavloRun_name "play a Tavlo picture-story title")
  set(man_TavloDesk_name "install, start and remove Tavlo titles")
  set(man_tvlink_name "list, extract and create Tavlo archives")
  set(man_tvpack_name "build Tavlo install and update packages")
  foreach(program TavloRun TavloDesk tvlink tvpack)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    set(version_option)
    if(program MATCHES "^tv")  # the tools have no --version
      set(version_option --version-string=${PROJECT_VERSION})
    endif()
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr ${version_option}
              --name=${man_${program}_name} --section=1 --output=${page} $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program}
      COMMENT "Manual page of ${program}")
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION share/man/man1)
else()
  message(STATUS "help2man not found: no manual pages")
endif()

# The Debian package: its own copyright and change log, libraries from
# dpkg-shlibdeps, and the fonts, sound font and translations the programs
# look for at run time; SDL2 and SDL2_mixer (and FluidSynth) are loaded at run
# time, so dpkg-shlibdeps does not see them.
set(doc_build ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${doc_build})
add_custom_command(OUTPUT ${doc_build}/changelog.Debian.gz
  COMMAND gzip -9nc ${data_dir}/changelog > ${doc_build}/changelog.Debian.gz
  DEPENDS ${data_dir}/changelog)
add_custom_target(package_docs ALL DEPENDS ${doc_build}/changelog.Debian.gz)
install(FILES ${data_dir}/copyright ${doc_build}/changelog.Debian.gz DESTINATION share/doc/tavlo)

set(CPACK_PACKAGE_NAME tavlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tavlo for Linux developers <tavlo-dev@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player and manager for Japanese interactive picture stories")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavlo titles are Japanese interactive picture stories: pictures with\ntransition effects, messages revealed character by character, music and\nsound, choices, clickable areas and save slots. TavloRun plays them and\nTavloDesk installs, starts and removes them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0, libsdl2-mixer-2.0-0, libfluidsynth3, fonts-ipafont-gothic, fonts-ipafont-mincho, timgm6mb-soundfont | fluid-soundfont-gm, qt6-translations-l10n, xdg-utils, shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
