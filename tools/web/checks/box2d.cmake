# emcc (Emscripten gcc/clang-like replacement + linker emulating GNU ld) 3.1.6 ()
# CMake's platform checks under this compiler, replayed by tools/web/build-libs.
