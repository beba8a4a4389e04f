# Cross build for 32-bit Windows: the modules as the 32-bit simulator loads
# them. SSE2 arithmetic, so that every double step rounds to 64 bits as on
# x86-64, never to x87's wider registers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(PANEL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${PANEL_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PANEL_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${PANEL_MINGW_TRIPLE}-windres)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_FIND_ROOT_PATH /usr/${PANEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
