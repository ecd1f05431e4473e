#include "vr/render/YuvProgram.h"

#include "vr/render/GlUtils.h"

namespace {

const char* const kVertexShader = R"(
attribute vec3 aPosition;
attribute vec2 aTextureCoord;
uniform mat4 uMVPMatrix;
uniform vec4 textureOffset;
varying vec2 vTextureCoord;
void main() {
  gl_Position = uMVPMatrix * vec4(aPosition, 1.0);
  vTextureCoord = vec2(textureOffset.x * aTextureCoord.x + textureOffset.y,
                       textureOffset.z * aTextureCoord.y + textureOffset.w);
}
)";

const char* const kFragmentShader = R"(
precision mediump float;
varying vec2 vTextureCoord;
uniform sampler2D SamplerY;
uniform sampler2D SamplerUV;
uniform mat3 colorConversionMatrix;
void main() {
  vec3 yuv;
  yuv.x = texture2D(SamplerY, vTextureCoord).r - (16.0 / 255.0);
  yuv.yz = texture2D(SamplerUV, vTextureCoord).rg - vec2(0.5, 0.5);
  gl_FragColor = vec4(colorConversionMatrix * yuv, 1.0);
}
)";

// Two triangles over the quad's corners (bottom-left, bottom-right, top-right, top-left).
const GLubyte kQuadIndices[6] = {0, 3, 2, 0, 2, 1};

}  // namespace

const float YuvProgram::kColorConversion709[9] = {1.164f, 1.164f, 1.164f,  0.0f, -0.213f,
                                                  2.112f, 1.793f, -0.533f, 0.0f};

YuvProgram::~YuvProgram() {
  if (program_) {
    glDeleteProgram(program_);
    glDeleteShader(vertexShader_);
    glDeleteShader(fragmentShader_);
  }
}

bool YuvProgram::init() {
  vertexShader_ = loadShader(GL_VERTEX_SHADER, kVertexShader);
  fragmentShader_ = loadShader(GL_FRAGMENT_SHADER, kFragmentShader);
  auto fail = [this] {
    if (program_) glDeleteProgram(program_);
    if (vertexShader_) glDeleteShader(vertexShader_);
    if (fragmentShader_) glDeleteShader(fragmentShader_);
    program_ = vertexShader_ = fragmentShader_ = 0;
    drainGlErrors();
    return false;
  };
  if (!vertexShader_ || !fragmentShader_) return fail();
  program_ = createProgram(vertexShader_, fragmentShader_);
  if (!program_) return fail();

  mvpLocation_ = glGetUniformLocation(program_, "uMVPMatrix");
  textureOffsetLocation_ = glGetUniformLocation(program_, "textureOffset");
  positionLocation_ = glGetAttribLocation(program_, "aPosition");
  textureCoordLocation_ = glGetAttribLocation(program_, "aTextureCoord");
  GLint samplerY = glGetUniformLocation(program_, "SamplerY");
  GLint samplerUV = glGetUniformLocation(program_, "SamplerUV");
  GLint colorMatrix = glGetUniformLocation(program_, "colorConversionMatrix");
  if (mvpLocation_ == -1 || textureOffsetLocation_ == -1 || positionLocation_ == -1 ||
      textureCoordLocation_ == -1 || samplerY == -1 || samplerUV == -1 || colorMatrix == -1)
    return fail();

  glUseProgram(program_);
  glUniform1i(samplerY, 0);
  glUniform1i(samplerUV, 1);
  glUniformMatrix3fv(colorMatrix, 1, GL_FALSE, kColorConversion709);
  glUseProgram(0);
  return true;
}

void YuvProgram::setMVP(const float* matrix) {
  if (!matrix || !program_) return;
  glUseProgram(program_);
  glUniformMatrix4fv(mvpLocation_, 1, GL_FALSE, matrix);
  glUseProgram(0);
}

void YuvProgram::clear() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void YuvProgram::drawQuad(GLuint buffer, const float offsets[4], GLenum lumaTarget, GLuint luma,
                          GLenum chromaTarget, GLuint chroma, GLenum lumaFilter) {
  if (!program_) return;
  glUseProgram(program_);
  glUniform4f(textureOffsetLocation_, offsets[0], offsets[1], offsets[2], offsets[3]);

  const struct {
    GLenum unit, target;
    GLuint texture;
    GLenum filter;
  } planes[2] = {{GL_TEXTURE0, lumaTarget, luma, lumaFilter},
                 {GL_TEXTURE1, chromaTarget, chroma, GL_LINEAR}};
  for (const auto& plane : planes) {
    glActiveTexture(plane.unit);
    glBindTexture(plane.target, plane.texture);
    glTexParameteri(plane.target, GL_TEXTURE_MIN_FILTER, GLint(plane.filter));
    glTexParameteri(plane.target, GL_TEXTURE_MAG_FILTER, GLint(plane.filter));
    glTexParameteri(plane.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(plane.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const GLsizei stride = 5 * sizeof(float);
  glVertexAttribPointer(GLuint(positionLocation_), 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribPointer(GLuint(textureCoordLocation_), 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(GLuint(positionLocation_));
  glEnableVertexAttribArray(GLuint(textureCoordLocation_));
  // The indices come from client memory, which only works with no element buffer bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, kQuadIndices);

  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableVertexAttribArray(GLuint(positionLocation_));
  glDisableVertexAttribArray(GLuint(textureCoordLocation_));
  glUseProgram(0);
}

void YuvProgram::release() {
  glFinish();
  glFlush();
  if (!program_) return;
  glDeleteProgram(program_);
  glDeleteShader(vertexShader_);
  glDeleteShader(fragmentShader_);
  program_ = vertexShader_ = fragmentShader_ = 0;
}
