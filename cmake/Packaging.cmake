# What an administrator installs: cmake --install rules, and the package CPack
# makes from them (a .deb here, a ZIP for Windows). tarvex-host is packed when
# the build has it.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "tarvex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ISAPI extension that answers with scrambled program records")
set(CPACK_PACKAGE_DESCRIPTION
    "tarvex.so, the native build of the TARVEX.dll web-server extension; tarvex-host, which serves it over HTTP, with a hardened systemd unit; and tarvex-record, which encodes and decodes program records.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
# No symbols or debugging information in what administrators install: they
# more than double TARVEX.dll and name the build's sources.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The programs of each bitness in a folder of their own, x86 or x64, where
  # install.cmd takes TARVEX.dll from; tarvex-host.exe loads the DLL beside it.
  install(TARGETS tarvex_module tarvex-record LIBRARY DESTINATION ${TARVEX_WINDOWS_FOLDER}
          RUNTIME DESTINATION ${TARVEX_WINDOWS_FOLDER})
  if(TARGET tarvex-host)
    install(TARGETS tarvex-host RUNTIME DESTINATION ${TARVEX_WINDOWS_FOLDER})
  endif()
  install(FILES deploy/iis/install.cmd deploy/iis/uninstall.cmd deploy/iis/virtual-roots.reg DESTINATION .)
  # Notepad before Windows Server 2019 shows a text with bare LF line ends as
  # one line.
  foreach(doc README.md docs/deploy-iis.md docs/deploy-apache.md)
    file(READ ${PROJECT_SOURCE_DIR}/${doc} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    get_filename_component(name ${doc} NAME)
    file(WRITE ${CMAKE_BINARY_DIR}/docs/${name} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${doc})
    install(FILES ${CMAKE_BINARY_DIR}/docs/${name} DESTINATION docs)
  endforeach()
  install(DIRECTORY examples/www DESTINATION examples)
  set(CPACK_GENERATOR ZIP)
  # The release ZIP comes from the 64-bit build and carries the 32-bit build's
  # install too, so that one download serves pools of either bitness.
  if(TARVEX_POINTER_BITS EQUAL 64)
    set(CPACK_SYSTEM_NAME windows)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};tarvex;ALL;/" "${TARVEX_WIN32_BUILD_DIR};tarvex;ALL;/")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageWin32Check.cmake.in ${CMAKE_BINARY_DIR}/PackageWin32Check.cmake @ONLY)
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/PackageWin32Check.cmake)
  endif()
else()
  set(tarvex_module_dir lib/tarvex)
  install(TARGETS tarvex-record RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET tarvex-host)
    install(TARGETS tarvex-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(TARGETS tarvex_module LIBRARY DESTINATION ${tarvex_module_dir})
  install(FILES README.md docs/deploy-linux.md docs/deploy-iis.md deploy/linux/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY examples/www DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvex)
  # Debian keeps manual pages and changelogs compressed, without a time stamp
  # in the gzip header, so that the same sources make the same package.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/deploy)
  foreach(page docs/man/tarvex-host.8 docs/man/tarvex-record.1 deploy/linux/changelog)
    get_filename_component(name ${page} NAME)
    execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${page} OUTPUT_FILE ${CMAKE_BINARY_DIR}/deploy/${name}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${page})
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/deploy/tarvex-host.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
  install(FILES ${CMAKE_BINARY_DIR}/deploy/tarvex-record.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/deploy/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # logrotate reads /etc/logrotate.d whatever the prefix.
  install(FILES deploy/linux/tarvex-host.logrotate DESTINATION /etc/logrotate.d RENAME tarvex-host)

  # The service unit names the programs where this install puts them, so it is
  # filled in when installing, under the prefix of that install (CPack's /usr).
  install(CODE "set(tarvex_unit_template \"${PROJECT_SOURCE_DIR}/deploy/linux/tarvex-host.service.in\")
                set(tarvex_unit_file \"${CMAKE_BINARY_DIR}/deploy/tarvex-host.service\")
                set(tarvex_bin_dir ${CMAKE_INSTALL_BINDIR})
                set(tarvex_module_dir ${tarvex_module_dir})
                set(tarvex_doc_dir ${CMAKE_INSTALL_DOCDIR})")
  install(CODE [[
    set(TARVEX_BIN_DIR "${CMAKE_INSTALL_PREFIX}/${tarvex_bin_dir}")
    set(TARVEX_MODULE_DIR "${CMAKE_INSTALL_PREFIX}/${tarvex_module_dir}")
    set(TARVEX_DOC_DIR "${CMAKE_INSTALL_PREFIX}/${tarvex_doc_dir}")
    configure_file("${tarvex_unit_template}" "${tarvex_unit_file}" @ONLY)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE FILES "${tarvex_unit_file}")
  ]])
  install(FILES deploy/linux/tarvex-host.socket DESTINATION lib/systemd/system)

  set(CPACK_GENERATOR DEB)
  set(TARVEX_PACKAGE_MAINTAINER "tarvex maintainers <maintainers@tarvex.invalid>" CACHE STRING
      "Maintainer field of the .deb")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVEX_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION web)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # dpkg-shlibdeps names the libraries the programs really link.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Tell a running systemd about the unit; these also stand in for the ldconfig
  # calls CPack would add for a library under /usr/lib, which a module loaded
  # by its path does not need.
  # conffiles: dpkg keeps an administrator's changes to the logrotate file
  # over an upgrade, and removes it only on a purge.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/deploy/linux/postinst ${PROJECT_SOURCE_DIR}/deploy/linux/prerm
      ${PROJECT_SOURCE_DIR}/deploy/linux/postrm ${PROJECT_SOURCE_DIR}/deploy/linux/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
