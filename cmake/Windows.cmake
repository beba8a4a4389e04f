# The Windows build (32-bit or 64-bit, by toolchain file): the three modules
# as DLLs and the panel host, from the Linux build's resources.
set(PANEL_NATIVE_BUILD_DIR ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "The Linux build whose .res files the Windows modules carry")

add_subdirectory(host)
add_subdirectory(kestrin)
add_subdirectory(brennox)
add_subdirectory(vellard)
