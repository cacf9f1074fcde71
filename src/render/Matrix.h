// 4x4 single-precision matrices stored row by row, row-vector convention ((x, y, z, 1) x M),
// and the camera matrices the engine draws with.
#pragma once

#include <array>

namespace lumivo {

using Matrix4 = std::array<float, 16>;

struct Vector3 {
    float x, y, z;
};

Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);
// General inverse; the identity when the matrix is singular (a look-at matrix never is).
Matrix4 MatrixInverse(const Matrix4& m);
// Left-handed look-at with the given up vector.
Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& target, const Vector3& up);
// Left-handed perspective from a vertical field of view in radians.
Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

} // namespace lumivo
