# Cross build for another Linux processor with Debian's cross compilers
# (g++-<triple>, for example g++-s390x-linux-gnu); the programs and tests run under
# qemu-user (qemu-<processor>-static) with the cross libraries as their root.
#
#   -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DPAYROLL_CROSS_TRIPLE=s390x-linux-gnu
#
# PAYROLL_CROSS_TRIPLE is one of the triples below; PAYROLL_CROSS_PREFIX names a folder of
# libraries built for that processor (GoogleTest).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PAYROLL_CROSS_TRIPLE PAYROLL_CROSS_PREFIX)

# The triple, the processor as CMake names it, and the emulator that runs its programs.
set(payroll_cross_targets
  "aarch64-linux-gnu aarch64 aarch64"
  "i686-linux-gnu i686 i386"
  "arm-linux-gnueabihf armv7l arm"
  "s390x-linux-gnu s390x s390x"
  "powerpc64le-linux-gnu ppc64le ppc64le"
  "riscv64-linux-gnu riscv64 riscv64")
set(payroll_cross_emulator "")
foreach(target IN LISTS payroll_cross_targets)
  separate_arguments(target)
  list(GET target 0 triple)
  if(triple STREQUAL "${PAYROLL_CROSS_TRIPLE}")
    list(GET target 1 CMAKE_SYSTEM_PROCESSOR)
    list(GET target 2 payroll_cross_emulator)
  endif()
endforeach()
if(NOT payroll_cross_emulator)
  message(FATAL_ERROR "PAYROLL_CROSS_TRIPLE must be one of the triples in ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PAYROLL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PAYROLL_CROSS_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-${payroll_cross_emulator}-static -L /usr/${PAYROLL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${PAYROLL_CROSS_TRIPLE} ${PAYROLL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
