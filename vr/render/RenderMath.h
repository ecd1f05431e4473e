#pragma once

// Column-order 4×4 matrices of the renderer (element index = column × 4 + row).

// The view matrix of a head orientation quaternion (x, y, z, w): the transpose of the rotation
// the quaternion describes, which turns the world into the head's view.
void quatToMatrix(float x, float y, float z, float w, float* out);
// A perspective projection: vertical field of view in radians, width / height, near and far
// planes.
void perspectiveMatrix(float fovy, float aspect, float nearZ, float farZ, float* out);
