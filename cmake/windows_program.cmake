# folder-decrypt.exe, the Windows program, cross-built with mingw-w64 (cmake/mingw-w64.cmake)
# from these sources as a build of its own, and its tests run under wine in one session of
# their own (tests/app/wine/wine_session): an Xvfb, a fresh WINEPREFIX, Chinese as the
# system's language.
# The sanitizer build leaves it out: nothing of it is sanitized, and the normal build tests it.
if(ZR_SANITIZE)
  return()
endif()
find_program(ZR_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT ZR_MINGW_CXX)
  message(WARNING "mingw-w64 (g++-mingw-w64-x86-64-posix) not found: folder-decrypt.exe is not built")
  return()
endif()

include(ExternalProject)
set(ZR_WINDOWS_BUILD_DIR ${CMAKE_BINARY_DIR}/windows)
set(ZR_FOLDER_DECRYPT_EXE ${ZR_WINDOWS_BUILD_DIR}/app/win32/folder-decrypt.exe)
set(ZR_WIN32_TESTS_EXE ${ZR_WINDOWS_BUILD_DIR}/app/win32/win32_tests.exe)
set(ZR_FOLDER_ENCRYPT_EXE ${ZR_WINDOWS_BUILD_DIR}/tools/folder-encrypt/folder-encrypt.exe)
# Optimised for size: the program travels with every packed folder (at most 600 KB).
ExternalProject_Add(windows_program
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${ZR_WINDOWS_BUILD_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
             -DCMAKE_BUILD_TYPE=Release -DZR_WERROR=${ZR_WERROR}
             "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG -ffunction-sections -fdata-sections"
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${ZR_WINDOWS_BUILD_DIR} --target folder-decrypt folder-encrypt win32_tests
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${ZR_FOLDER_DECRYPT_EXE} ${ZR_FOLDER_ENCRYPT_EXE} ${ZR_WIN32_TESTS_EXE})

# The packer's own build copies this one for --for windows.
target_compile_definitions(folder-encrypt PRIVATE ZR_FOLDER_DECRYPT_EXE="${ZR_FOLDER_DECRYPT_EXE}")

find_program(ZR_WINE wine)
if(NOT ZR_WINE)
  message(WARNING "wine not found: the tests of folder-decrypt.exe do not run")
  return()
endif()

set(ZR_WINE_SESSION ${CMAKE_BINARY_DIR}/wine-session)
set(wine_session ${CMAKE_SOURCE_DIR}/tests/app/wine/wine_session)
add_test(NAME WineSession.Start COMMAND ${wine_session} start ${ZR_WINE_SESSION})
add_test(NAME WineSession.Stop COMMAND ${wine_session} stop ${ZR_WINE_SESSION})
set_tests_properties(WineSession.Start PROPERTIES FIXTURES_SETUP wine TIMEOUT 400)
set_tests_properties(WineSession.Stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
# The tests take wine one at a time: the window tests find the program's windows on the one
# display.
set(wine_test_properties FIXTURES_REQUIRED wine RESOURCE_LOCK wine TIMEOUT 300)

# The Windows-side tests (win32_tests.exe), one ctest test per case, named from the sources.
file(GLOB win32_test_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/platform/win32/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/app/win32/*_test.cpp)
list(APPEND win32_test_sources ${CMAKE_SOURCE_DIR}/tests/platform/atomic_wait_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform/crypto_primitives_test.cpp)
foreach(source IN LISTS win32_test_sources)
  file(STRINGS ${source} cases REGEX "^TEST(_F)?\\(")
  foreach(case IN LISTS cases)
    string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*" "\\2.\\3" name "${case}")
    add_test(NAME Win32.${name}
      COMMAND ${wine_session} run ${ZR_WINE_SESSION} wine ${ZR_WIN32_TESTS_EXE} --gtest_filter=${name})
    set_tests_properties(Win32.${name} PROPERTIES ${wine_test_properties})
  endforeach()
endforeach()

# The Linux side: the program as built (size, imports), packed by folder-encrypt and driven
# through its window with xdotool.
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB wine_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/app/wine/*_test.cpp)
add_executable(windows_program_tests ${wine_test_sources}
  ${CMAKE_SOURCE_DIR}/tests/app/wine/wine_program.cpp
  ${CMAKE_SOURCE_DIR}/tests/test_support.cpp)
# The reader's cipher and zlib: tests build copies as earlier packers wrote them.
target_link_libraries(windows_program_tests PRIVATE unzip ZLIB::ZLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(windows_program_tests PRIVATE
  ZR_FOLDER_DECRYPT_EXE="${ZR_FOLDER_DECRYPT_EXE}"
  ZR_FOLDER_ENCRYPT_EXE="${ZR_FOLDER_ENCRYPT_EXE}"
  ZR_FOLDER_ENCRYPT="$<TARGET_FILE:folder-encrypt>"
  ZR_WINE_SESSION="${ZR_WINE_SESSION}"
  ZR_WINE_SESSION_SCRIPT="${wine_session}"
  ZR_SHARED_DIR="${ZR_SHARED_DIR}"
  ZR_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
  ZR_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools")
add_dependencies(windows_program_tests windows_program folder-encrypt)
gtest_discover_tests(windows_program_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ${wine_test_properties})
