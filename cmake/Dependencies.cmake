# Third-party libraries, each behind an imported target so that heavy headers
# stay in the source files that need them.
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_package(ICU REQUIRED COMPONENTS uc i18n)  # through orv_icu below
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(JPEG REQUIRED libjpeg)
pkg_check_modules(PNG REQUIRED libpng)
pkg_check_modules(CAIRO REQUIRED cairo pangocairo pangoft2 fontconfig)
# The drawing stack and ICU are loaded on first use; a command-line run that
# draws nothing and handles no text pays for neither.
include(cmake/LazyLibraries.cmake)
orv_lazy_libraries(orv_drawing_stack drawing LIBRARIES ${CAIRO_LINK_LIBRARIES}
  INCLUDES ${CAIRO_INCLUDE_DIRS} OPTIONS ${CAIRO_CFLAGS_OTHER})
orv_lazy_libraries(orv_icu icu LIBRARIES ${ICU_I18N_LIBRARIES} ${ICU_UC_LIBRARIES}
  INCLUDES ${ICU_INCLUDE_DIRS})
# libcurl (and the TLS and name libraries behind it) only when a run fetches.
orv_lazy_libraries(orv_curl curl LIBRARIES ${CURL_LINK_LIBRARIES}
  INCLUDES ${CURL_INCLUDE_DIRS} OPTIONS ${CURL_CFLAGS_OTHER})
# libarchive (and the XML and ICU libraries behind it) only when a run packs
# or unpacks an archive.
orv_lazy_libraries(orv_archive archive LIBRARIES ${ARCHIVE_LINK_LIBRARIES}
  INCLUDES ${ARCHIVE_INCLUDE_DIRS} OPTIONS ${ARCHIVE_CFLAGS_OTHER})
# libjpeg(-turbo) only when a run reads or writes a JPEG picture.
orv_lazy_libraries(orv_jpeg jpeg LIBRARIES ${JPEG_LINK_LIBRARIES}
  INCLUDES ${JPEG_INCLUDE_DIRS})
# libpng for pictures encoded a band at a time (the drawing stack loads it too).
orv_lazy_libraries(orv_png png LIBRARIES ${PNG_LINK_LIBRARIES}
  INCLUDES ${PNG_INCLUDE_DIRS})
