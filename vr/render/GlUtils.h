#pragma once

#include <GLES2/gl2.h>

// Small helpers shared by the engine's GL programs. The engine's GL context must be current.

// Compiles one shader of `type` from `source`; 0 when GL makes none or compilation fails (the
// compiler's log goes to the error log, the shader is deleted).
GLuint loadShader(GLenum type, const char* source);
// Links a program from two compiled shaders; 0 when GL makes none or linking fails (the
// program is deleted). The shaders stay the caller's.
GLuint createProgram(GLuint vertexShader, GLuint fragmentShader);
// Reads GL errors until none is left, so that the next check starts clean.
void drainGlErrors();
