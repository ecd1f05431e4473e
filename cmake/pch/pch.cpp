// The translation unit that compiles a precompiled header of cmake/pch (cmake/BuildSpeed.cmake).
