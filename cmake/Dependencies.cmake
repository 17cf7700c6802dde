# Third-party libraries, each behind an imported target so that heavy headers
# stay in the source files that need them.
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(CAIRO REQUIRED cairo pangocairo pangoft2 fontconfig)
# The drawing stack is loaded on first draw; command-line runs never pay for it.
include(cmake/LazyLibraries.cmake)
orv_lazy_libraries(orv_drawing_stack drawing LIBRARIES ${CAIRO_LINK_LIBRARIES}
  INCLUDES ${CAIRO_INCLUDE_DIRS} OPTIONS ${CAIRO_CFLAGS_OTHER})
