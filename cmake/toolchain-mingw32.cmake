# 32-bit Windows: the product's reference build.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VK_MINGW_TRIPLE i686-w64-mingw32)
set(VK_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
