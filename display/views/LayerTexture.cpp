/*
 * Draws into a framebuffer object and later shows its texture as a quad in world coordinates.
 * Begin, Reopen and Resume open the texture and save the scissor state; End restores that state,
 * so a successful opening needs one End and a failed one needs none. Valid is false in between.
 * The view, ratio and margins stored by Begin feed the projection, the pixel map and the corners,
 * so a layer opened again keeps to the view it was made for.
 */
#include "display/views/LayerTexture.h"

#include <GL/gl.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cmath>

TLayerTexture::TLayerTexture() = default;

// Defined here and not in the header, where QOpenGLFramebufferObject is only declared and the
// unique_ptr could not delete it.
TLayerTexture::~TLayerTexture() = default;

bool TLayerTexture::Begin(const TViewGeometry& View, double PixelRatio, double MarginX, double MarginY,
                          unsigned ViewFramebuffer, bool Opaque) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return false;
  QOpenGLFunctions* f = context->functions();
  // Margins count on both sides and in view pixels: a width of 800 with margins of 400 at ratio
  // 1.5 makes 2400 texture pixels.
  const QSize size(int(std::lround((View.Width + 2 * MarginX) * PixelRatio)),
                   int(std::lround((View.Height + 2 * MarginY) * PixelRatio)));
  if (size.isEmpty()) return false;
  Valid = false;
  // The framebuffer is reused while size and opacity stay the same. It has no depth buffer, so the
  // order of drawing alone decides what lies on top.
  if (!FFbo || FFbo->size() != size || FOpaque != Opaque)
    FFbo = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                                      Opaque ? GL_RGB8 : GL_RGBA8);
  FOpaque = Opaque;
  if (!FFbo->isValid() || !FFbo->bind()) {
    f->glBindFramebuffer(GL_FRAMEBUFFER, ViewFramebuffer);
    return false;
  }
  // A paint confined to a part of the frame still draws the whole layer.
  glPushAttrib(GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  FView = View;
  FRatio = PixelRatio;
  FMarginX = MarginX;
  FMarginY = MarginY;
  SetProjection();
  if (Opaque) {
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  // Colour is stored multiplied by alpha while alpha adds up as coverage: two layers of
  // half-transparent paint give 0.5, then 0.5 + 0.5 * 0.5 = 0.75.
  f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

void TLayerTexture::SetProjection() const {
  glViewport(0, 0, FFbo->width(), FFbo->height());
  const TOrthoBounds p = FView.Projection();
  // Units per view pixel. If 800 pixels show 8000 units this is 10, and a margin of 400 adds 4000
  // on each side: 16000 units over 1600 pixels, the same scale.
  const double ux = (p.Right - p.Left) / FView.Width, uy = (p.Top - p.Bottom) / FView.Height;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(p.Left - FMarginX * ux, p.Right + FMarginX * ux, p.Bottom - FMarginY * uy, p.Top + FMarginY * uy, -100, 1000);
  glMatrixMode(GL_MODELVIEW);
}

bool TLayerTexture::Rebind(unsigned ViewFramebuffer) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context || !Valid || !FFbo || FOpaque) return false;
  if (!FFbo->bind()) {
    context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, ViewFramebuffer);
    return false;
  }
  // Cleared only once the bind has succeeded, so a failed attempt leaves the layer usable.
  Valid = false;
  glPushAttrib(GL_SCISSOR_BIT);
  SetProjection();
  return true;
}

bool TLayerTexture::Reopen(int X0, int Y0, int X1, int Y1, unsigned ViewFramebuffer) {
  if (!Rebind(ViewFramebuffer)) return false;
  glEnable(GL_SCISSOR_TEST);
  // A negative size is an OpenGL error, so an inverted rectangle becomes empty. The scissor also
  // limits the clear below and stays on for the drawing until End.
  glScissor(X0, Y0, std::max(X1 - X0, 0), std::max(Y1 - Y0, 0));
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  QOpenGLContext::currentContext()->functions()->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                                                     GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

TPoint2 TLayerTexture::PixelOf(TPoint2 World) const {
  double m[6];
  WorldToPixel(m);
  return {m[0] * World.X + m[1] * World.Y + m[2], m[3] * World.X + m[4] * World.Y + m[5]};
}

bool TLayerTexture::Resume(unsigned ViewFramebuffer) {
  if (!Rebind(ViewFramebuffer)) return false;
  glDisable(GL_SCISSOR_TEST);
  double m[16];
  FView.WorldMatrix(m);
  // The world matrix comes from the stored view, since the widget's present one may have moved on.
  glLoadMatrixd(m);
  QOpenGLContext::currentContext()->functions()->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                                                     GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

void TLayerTexture::WorldToPixel(double (&M)[6]) const {
  const TOrthoBounds p = FView.Projection();
  const double ux = (p.Right - p.Left) / FView.Width, uy = (p.Top - p.Bottom) / FView.Height;
  const double left = p.Left - FMarginX * ux, bottom = p.Bottom - FMarginY * uy;
  const double sx = (FFbo ? FFbo->width() : 0) / ((p.Right - p.Left) + 2 * FMarginX * ux);
  const double sy = (FFbo ? FFbo->height() : 0) / ((p.Top - p.Bottom) + 2 * FMarginY * uy);
  // An affine map is fixed by the images of the origin and the two unit points: their differences
  // give the factors, the origin gives the shift.
  const TPoint2 o = FView.WorldToEye({0, 0}), ex = FView.WorldToEye({1, 0}), ey = FView.WorldToEye({0, 1});
  M[0] = (ex.X - o.X) * sx;
  M[1] = (ey.X - o.X) * sx;
  M[2] = (o.X - left) * sx;
  M[3] = (ex.Y - o.Y) * sy;
  M[4] = (ey.Y - o.Y) * sy;
  M[5] = (o.Y - bottom) * sy;
}

// The false keeps OpenGL's row order, with the bottom row first.
QImage TLayerTexture::Image() const { return FFbo ? FFbo->toImage(false) : QImage(); }

void TLayerTexture::End(unsigned ViewFramebuffer) {
  glPopAttrib();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, ViewFramebuffer);
  const TViewGeometry& g = FView;
  Width = g.Width;
  Height = g.Height;
  Ratio = FRatio;
  Zoom = g.ZoomRatio;
  Rotation = g.Rotation;
  Mirrored = g.Mirrored;
  const double w = g.Width, h = g.Height, mx = FMarginX, my = FMarginY;
  // Screen y grows downwards, so the bottom edge is h + my. The order of the corners must match
  // the texture coordinates in DrawAtCorners.
  Corners[0] = g.ScreenToWorld(-mx, h + my);
  Corners[1] = g.ScreenToWorld(w + mx, h + my);
  Corners[2] = g.ScreenToWorld(w + mx, -my);
  Corners[3] = g.ScreenToWorld(-mx, -my);
  Valid = true;
}

bool TLayerTexture::SameView(const TViewGeometry& View, double PixelRatio) const {
  // Zoom and rotation are not compared; a caller that needs them equal has to check them itself.
  return Valid && Width == View.Width && Height == View.Height && Ratio == PixelRatio && Mirrored == View.Mirrored;
}

void TLayerTexture::Bind(int Filter) const {
  glBindTexture(GL_TEXTURE_2D, FFbo->texture());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, Filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, Filter);
  // The colours already carry their alpha, hence GL_ONE. An opaque texture reads alpha 1 and so
  // replaces what lies under it. The caller has to set its own blending again afterwards.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColor4d(1, 1, 1, 1);
}

void TLayerTexture::DrawAtCorners() const {
  glBegin(GL_QUADS);
  const double tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    glTexCoord2d(tex[i][0], tex[i][1]);
    glVertex2d(Corners[i].X, Corners[i].Y);
  }
  glEnd();
}

int TLayerTexture::PixelWidth() const { return FFbo ? FFbo->width() : 0; }

int TLayerTexture::PixelHeight() const { return FFbo ? FFbo->height() : 0; }
