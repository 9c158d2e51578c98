# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads,
# so that std::thread and the C++ runtime match the Qt build).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(H8_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${H8_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${H8_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${H8_MINGW_TRIPLET}-windres)

# H8_WINDOWS_QT: the prefix of the cross-built Qt (and GoogleTest); its
# packages are found there as well as in the mingw sysroot.
set(CMAKE_FIND_ROOT_PATH /usr/${H8_MINGW_TRIPLET})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES H8_WINDOWS_QT)
if(H8_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${H8_WINDOWS_QT})
  list(APPEND CMAKE_PREFIX_PATH ${H8_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
