# 64-bit Windows: the same module for 64-bit applications.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VK_MINGW_TRIPLE x86_64-w64-mingw32)
set(VK_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
