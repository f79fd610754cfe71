# Cross-compiling the whole program for 64-bit ARM on a Debian system with multiarch arm64
# packages (qt6-base-dev:arm64 beside the amd64 g++-aarch64-linux-gnu); the test programs run
# under qemu-aarch64. Used by scripts/cross-program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries and CMake packages come from /usr/lib/aarch64-linux-gnu; Qt's tools (moc, rcc) are
# the amd64 ones its arm64 packages point to.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
