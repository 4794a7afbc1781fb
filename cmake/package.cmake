# The Debian package: `cmake --build build --target package` makes vgapas_VERSION_ARCH.deb in the
# build folder. It holds what `cmake --install` installs, in Debian's places and forms: the three
# programs (stripped), the manual pages and the changelog compressed, the README and the copyright
# file under /usr/share/doc/vgapas. Its dependencies are read off the programs by dpkg-shlibdeps;
# SDL2 is only recommended, as it is loaded at run time, and only where a desktop is.

set(VGAPAS_MAINTAINER "vgapas maintainers <maintainers@vgapas.example.org>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(gzipped ${CMAKE_BINARY_DIR}/gzipped)

# Debian's form for manual pages and changelogs: gzip -9, with no name or time in the header, so
# that the same sources give the same package.
set(gzipped_files)
foreach(source docs/man/brakto.1 docs/man/trimbel.1 docs/man/testvorn.1 docs/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(target_file ${gzipped}/${name}.gz)
  add_custom_command(
    OUTPUT ${target_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gzipped}
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/${source} ${target_file}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND gzipped_files ${target_file})
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped_files})

foreach(page brakto trimbel testvorn)
  install(FILES ${gzipped}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md docs/debian/copyright DESTINATION ${doc_dir})
# The examples with their Makefile and the sample picture, built where they stand or in a copy.
install(FILES examples/Makefile examples/show_asm.pas examples/show_const.pas examples/show_c.c
              testvorn/logo.pcx
        DESTINATION ${doc_dir}/examples)
# What lintian is told to accept, each with its reason.
install(FILES docs/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PROJECT_NAME})
install(FILES ${gzipped}/changelog.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VGAPAS_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VGA pictures into Pascal programs as compiled-in data")
# The long description, in lines of Debian's width.
set(CPACK_PACKAGE_DESCRIPTION
    "brakto cuts rectangles and sprite sheets out of a PCX or PNG picture with 256
colours and writes them as a Pascal procedure whose body is a block of
inline-assembler Db lines, as Pascal typed constants, a C header or raw bytes;
trimbel writes the picture's 256 colours, as 6-bit VGA values, the same ways;
testvorn is a demo built from two such files. In a build they write make
dependency files, check committed files and never ask. The VGA adapter, its
BIOS and the DOS console and files are emulated: the picture is shown in a
window, on a colour terminal, or not at all.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the programs do not name them as needed and dpkg-shlibdeps cannot find
# them: libspng for PNG pictures, the terminfo library for a terminal's sequences.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libspng0, libtinfo6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
