// Matrix arithmetic of the camera and the drawing pass, in single precision.
#include "render/Matrix.h"

#include <cmath>

namespace lumivo {
namespace {

// Supplies the vector helpers and 4x4 matrix functions behind the camera and the particle drawing
// pass. The helpers feed MatrixLookAtLH, which builds its axes from differences, cross products
// and unit vectors; the other matrix functions work directly on the 16 floats, where element (row,
// col) sits at row * 4 + col. Every function returns a new value and keeps no state, so there is
// no order of calls to respect.
Vector3 Subtract(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Normalize(const Vector3& v) {
    const float length = std::sqrt(Dot(v, v));
    // A zero vector has no direction; returning it unchanged avoids dividing 0 by 0 and spreading
    // NaN.
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

// With row vectors the product applies a first and b second, so swapping the arguments changes the
// result. Element (1, 2), stored at r[6], is a[4..7] times b[2], b[6], b[10] and b[14].
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[row * 4 + k] * b[k * 4 + col];
            r[row * 4 + col] = sum;
        }
    return r;
}

Matrix4 MatrixInverse(const Matrix4& m) {
    // Cofactor expansion in double, rounded once: the result does not depend on the
    // order a compiler would pick for float temporaries.
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m[i];
    double inv[16];
    // inv receives the adjugate, the cofactors already transposed: inv[4] leaves out row 0 and
    // column 1 of the input, so it is the cofactor of a[1].
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // Row 0 of the input times column 0 of the adjugate gives the determinant without further
    // cofactors. For a diagonal of 2, 4, 5, 1, inv[0] is 20 and det is 40, so r[0] becomes 0.5.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4 r{};
    // NaN compares unequal to zero, so the finite test is needed to catch NaN or infinite input as
    // well.
    if (det == 0.0 || !std::isfinite(det)) {
        r = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return r;
    }
    for (int i = 0; i < 16; ++i)
        r[i] = static_cast<float>(inv[i] / det);
    return r;
}

Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& target, const Vector3& up) {
    const Vector3 z = Normalize(Subtract(target, eye));
    const Vector3 x = Normalize(Cross(up, z));
    // z and x are perpendicular unit vectors here, so their cross product needs no normalizing.
    const Vector3 y = Cross(z, x);
    // The axes form the columns and the last row moves the eye to the origin. From eye (0, 0, -5)
    // towards the origin with up (0, 1, 0), -Dot(z, eye) is 5, so the target lands at depth 5.
    return {x.x, y.x, z.x, 0.0f, x.y,          y.y,          z.y,          0.0f,
            x.z, y.z, z.z, 0.0f, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1.0f};
}

Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    const float h = 1.0f / std::tan(fovY / 2.0f);
    const float w = h / aspect;
    // Depth maps zNear to 0 and zFar to 1 after the divide by w, which the 1 in the third row sets
    // to view z. With planes 1 and 101, q is 1.01: depth 1 gives 0, depth 101 gives 101 / 101.
    // Equal planes would divide by zero.
    const float q = zFar / (zFar - zNear);
    return {w, 0, 0, 0, 0, h, 0, 0, 0, 0, q, 1, 0, 0, -q * zNear, 0};
}

} // namespace lumivo
