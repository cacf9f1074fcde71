// Camera matrices from eye, target and perspective parameters.
#include "render/Camera.h"

#include <cmath>

namespace lumivo {

void CBaseCamera::SetEyeAndTarget(const Vector3& eye, const Vector3& target) {
    m_Eye = eye;
    m_Target = target;
    // The up vector is fixed at +y, so eye and target must differ and must not lie on one vertical
    // line, or the view axes are undefined.
    m_View = MatrixLookAtLH(eye, target, Vector3{0, 1, 0});
}

void CBaseCamera::SetPerspective(float fieldOfView, float aspect, float zNear, float zFar) {
    m_FieldOfView = fieldOfView;
    m_Aspect = aspect;
    m_Near = zNear;
    m_Far = zFar;
    m_Projection = MatrixPerspectiveFovLH(fieldOfView, aspect, zNear, zFar);
}

void CModelViewerCamera::SetEyeAndTarget(const Vector3& eye, const Vector3& target) {
    CBaseCamera::SetEyeAndTarget(eye, target);
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    // The orbit radius is the eye-to-target distance: eye (0, 3, -4) with target (0, 0, 0) gives
    // 5.
    m_Radius = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Each call resets the limits too; the upper one is the largest finite float, in effect no
    // limit.
    m_MinRadius = 1.0f;
    m_MaxRadius = 3.4028235e38f;
}

void CModelViewerCamera::SetControlWindow(int width, int height, float radius) {
    for (RotationControl* control : {&m_WorldControl, &m_ViewControl}) {
        control->Width = width;
        control->Height = height;
        // Dividing by 2.0f keeps the half for odd sizes: a width of 5 centres at 2.5.
        control->CentreX = width / 2.0f;
        control->CentreY = height / 2.0f;
        control->Radius = radius;
    }
}

} // namespace lumivo
