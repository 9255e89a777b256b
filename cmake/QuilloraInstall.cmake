# `cmake --install` lays the program out as Debian does: the programs in <prefix>/lib/quillora with
# launchers in <prefix>/bin, the files that come with them (language files, catalogue, help) in
# <prefix>/share/quillora, where an installed program looks for them, and what the desktop needs to
# offer the program: its entry and metainfo, named after its AppStream ID, its icon, manual pages and
# bash completion.
include(GNUInstallDirs)
set(QUILLORA_INSTALL_PROGRAM_DIR lib/quillora)
set(QUILLORA_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quillora)
set(QUILLORA_APPLICATION_ID com.ostrandel.quillora)

set(installed_programs quillora-cli)
if(QUILLORA_BUILD_GUI)
    list(APPEND installed_programs quillora)
endif()
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${QUILLORA_INSTALL_PROGRAM_DIR})
install(DIRECTORY ${QUILLORA_PROGRAM_DIR}/Lang ${QUILLORA_PROGRAM_DIR}/Help DESTINATION ${QUILLORA_INSTALL_DATA_DIR})
# Users get the catalogue of real websites; the demo catalogue beside the built programs stays in the build.
install(FILES ${QUILLORA_INSTALLED_CATALOGUE} ${QUILLORA_INSTALLED_CATALOGUE}.sig
    DESTINATION ${QUILLORA_INSTALL_DATA_DIR})

# The launchers are links: a program finds its folder through its own resolved path.
foreach(program ${installed_programs})
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${bin}\")
        file(CREATE_LINK ../${QUILLORA_INSTALL_PROGRAM_DIR}/${program} \"\${bin}/${program}\" SYMBOLIC)
        message(STATUS \"Installing: \${bin}/${program}\")")
endforeach()

# The command line's manual page and bash completion.
install(FILES ${PROJECT_SOURCE_DIR}/data/cli/quillora-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/cli/quillora-cli.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quillora-cli)

if(QUILLORA_BUILD_GUI)
    install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/quillora.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${QUILLORA_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${QUILLORA_APPLICATION_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/quillora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
