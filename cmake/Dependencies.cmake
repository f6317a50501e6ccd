# Every library the program uses, each through the CMake package that vcpkg installs for it (the
# names of vcpkg.json), so that the Windows build needs nothing else. Where a Debian package has no
# CMake package, the same target name is made from pkg-config (Linux only) or from its header and
# library. The targets that the program links are collected in VARNOLEK_LIBRARIES.
set(VARNOLEK_QT_COMPONENTS Core Gui Widgets PrintSupport Concurrent)
if(VARNOLEK_BUILD_TESTS)
  list(APPEND VARNOLEK_QT_COMPONENTS Test)
endif()
find_package(Qt6 6.4 REQUIRED COMPONENTS ${VARNOLEK_QT_COMPONENTS})
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(ZLIB REQUIRED)
find_package(libzip CONFIG REQUIRED)
find_package(ZXing CONFIG REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

# The target `target` from the CMake package `package` (vcpkg's); without that package, on Linux,
# the same target made from the pkg-config module `module` (Debian's).
function(varnolek_find_with_pkg_config package target module)
  find_package(${package} CONFIG QUIET)
  if(TARGET ${target})
    message(STATUS "${target}: CMake package ${package} (${${package}_DIR})")
    return()
  endif()
  if(WIN32)
    message(FATAL_ERROR "The CMake package ${package} (target ${target}) is missing: install it with vcpkg (vcpkg.json)")
  endif()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VARNOLEK_PC_${module} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  add_library(${target} ALIAS PkgConfig::VARNOLEK_PC_${module})
  message(STATUS "${target}: pkg-config module ${module}")
endfunction()

# The target `target` from the CMake package `package` when there is one, else an imported target
# of the header `header` and the library `library` found on the search paths.
function(varnolek_find_by_files package target header library)
  if(package)
    find_package(${package} CONFIG QUIET)
    if(TARGET ${target})
      message(STATUS "${target}: CMake package ${package} (${${package}_DIR})")
      return()
    endif()
  endif()
  string(MAKE_C_IDENTIFIER ${library} id)
  find_path(VARNOLEK_${id}_INCLUDE_DIR ${header} REQUIRED)
  find_library(VARNOLEK_${id}_LIBRARY NAMES ${library} lib${library} REQUIRED)
  add_library(${target} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${VARNOLEK_${id}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VARNOLEK_${id}_INCLUDE_DIR}")
  message(STATUS "${target}: ${VARNOLEK_${id}_LIBRARY}")
endfunction()

varnolek_find_with_pkg_config(unofficial-argon2 unofficial::argon2::libargon2 libargon2)
varnolek_find_with_pkg_config(unofficial-nayuki-qr-code-generator
  unofficial::nayuki-qr-code-generator::nayuki-qr-code-generator qrcodegencpp)
varnolek_find_by_files(unofficial-libharu unofficial::libharu::hpdf hpdf.h hpdf)
# vcpkg's libxlsxwriter installs a pkg-config file only, and a stock Visual Studio has no pkg-config.
varnolek_find_by_files("" varnolek::xlsxwriter xlsxwriter.h xlsxwriter)

set(VARNOLEK_LIBRARIES
  Qt6::Core Qt6::Gui Qt6::Concurrent
  SQLiteCpp SQLite::SQLite3
  nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog
  libzip::zip unofficial::argon2::libargon2 varnolek::xlsxwriter
  unofficial::nayuki-qr-code-generator::nayuki-qr-code-generator
  ZXing::ZXing unofficial::libharu::hpdf ZLIB::ZLIB OpenSSL::Crypto)

if(WIN32)
  # The taskbar application id (shell32), the protected storage of the current user (crypt32) and
  # the data folder's access rights (advapi32).
  list(APPEND VARNOLEK_LIBRARIES shell32 crypt32 advapi32)
else()
  # libsodium seals the remembered sign-in on Linux only; Windows has DPAPI for it.
  varnolek_find_with_pkg_config(unofficial-sodium unofficial-sodium::sodium libsodium)
  list(APPEND VARNOLEK_LIBRARIES unofficial-sodium::sodium)
endif()

if(VARNOLEK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VARNOLEK_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
