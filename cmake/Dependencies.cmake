# Every library the program uses; the same names are listed in vcpkg.json for Windows.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Concurrent Test)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

# libzip's own CMake config wants the zip command-line tools; pkg-config does not.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)

find_package(ZXing QUIET)
if(NOT TARGET ZXing::ZXing)
  pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
  add_library(ZXing::ZXing ALIAS PkgConfig::ZXING)
endif()

# libharu ships neither a CMake config nor a pkg-config file on Debian 12.
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
find_library(HPDF_LIBRARY NAMES hpdf libhpdf REQUIRED)
add_library(varnolek_hpdf INTERFACE)
target_include_directories(varnolek_hpdf INTERFACE ${HPDF_INCLUDE_DIR})
target_link_libraries(varnolek_hpdf INTERFACE ${HPDF_LIBRARY})
add_library(HPDF::HPDF ALIAS varnolek_hpdf)

if(VARNOLEK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VARNOLEK_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
