// The fixed perspective camera that looks at the effect canvas. It only holds a view
// and a projection matrix; it never takes input, so the matrices change only through
// these operations.
#pragma once

#include "render/Matrix.h"

namespace lumivo {

class CBaseCamera {
  public:
    virtual ~CBaseCamera() = default;

    virtual void SetEyeAndTarget(const Vector3& eye, const Vector3& target);
    void SetPerspective(float fieldOfView, float aspect, float zNear, float zFar);

    const Matrix4& ViewMatrix() const { return m_View; }
    const Matrix4& ProjectionMatrix() const { return m_Projection; }
    float Aspect() const { return m_Aspect; }

  protected:
    Vector3 m_Eye{0, 0, 0};
    Vector3 m_Target{0, 0, 1};
    Matrix4 m_View{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m_FieldOfView = 0.7853982f;
    float m_Aspect = 1.0f;
    float m_Near = 0.1f;
    float m_Far = 1000.0f;
    Matrix4 m_Projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// A viewer's orbit camera. The orbit radius and the rotation controls are kept for
// completeness; with no input they never move the camera.
class CModelViewerCamera : public CBaseCamera {
  public:
    struct RotationControl {
        int Width = 0, Height = 0;
        float CentreX = 0, CentreY = 0, Radius = 1.0f;
    };

    void SetEyeAndTarget(const Vector3& eye, const Vector3& target) override;
    void SetControlWindow(int width, int height, float radius);

    float Radius() const { return m_Radius; }
    const RotationControl& WorldControl() const { return m_WorldControl; }

  private:
    float m_Radius = 5.0f;
    float m_MinRadius = 1.0f;
    float m_MaxRadius = 3.4028235e38f;
    RotationControl m_WorldControl;
    RotationControl m_ViewControl;
};

} // namespace lumivo
