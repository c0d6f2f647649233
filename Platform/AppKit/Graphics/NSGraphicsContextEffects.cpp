// The graphics state's shadow, global alpha and transparency layers on
// Cairo. Cairo has no shadows: the shape's alpha is drawn into an A8
// surface in device pixels, blurred by three box blurs (close to a Gaussian
// of sigma = blur / 2), and the shadow colour is painted through it before
// the shape itself.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Platform/AppKit/NSGraphicsContext.h"

namespace appkit {

namespace {

// Larger shadows than this (in pixels a side) are left out.
constexpr double largestShadowSide = 16384;

double unitComponent(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

void setSourceColor(cairo_t* cr, const RGBAColor& c, double alpha) {
  cairo_set_source_rgba(cr, unitComponent(c.red), unitComponent(c.green), unitComponent(c.blue),
                        unitComponent(c.alpha) * alpha);
}

// One box blur of radius r along rows (or columns) of an A8 buffer.
void boxBlurPass(std::uint8_t* data, int width, int height, int stride, int r, bool horizontal, std::vector<std::uint8_t>& line) {
  int lines = horizontal ? height : width;
  int length = horizontal ? width : height;
  int step = horizontal ? 1 : stride;
  int lineStep = horizontal ? stride : 1;
  int window = 2 * r + 1;
  line.resize(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    std::uint8_t* p = data + static_cast<std::ptrdiff_t>(l) * lineStep;
    // The window still needs original values to the left of i after p has been overwritten there,
    // hence the copy.
    for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = p[static_cast<std::ptrdiff_t>(i) * step];
    int sum = 0;
    // Sum for pixel 0. Positions outside the line count as 0 while the divisor stays the full
    // window, so ink fades out at the borders.
    for (int i = -r; i <= r; ++i)
      if (i >= 0 && i < length) sum += line[static_cast<std::size_t>(i)];
    for (int i = 0; i < length; ++i) {
      // Rounds to nearest: with r 1, a lone 255 between zeros becomes (255 + 1) / 3 = 85 in all
      // three places.
      p[static_cast<std::ptrdiff_t>(i) * step] = static_cast<std::uint8_t>((sum + window / 2) / window);
      // Slides the window by one, at a cost that does not grow with r: with r 1, going from pixel
      // 1 to 2 drops pixel 0 and adds pixel 3.
      int out = i - r, in = i + r + 1;
      if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
      if (in < length) sum += line[static_cast<std::size_t>(in)];
    }
  }
}

void blurA8(cairo_surface_t* surface, int radius) {
  if (radius <= 0) return;
  cairo_surface_flush(surface);
  std::uint8_t* data = cairo_image_surface_get_data(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::vector<std::uint8_t> line;
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurPass(data, width, height, stride, radius, true, line);
    boxBlurPass(data, width, height, stride, radius, false, line);
  }
  cairo_surface_mark_dirty(surface);
}

// The device-space box (without the surface's device scale) of a user box.
void userBoxToDevice(cairo_t* cr, double& x0, double& y0, double& x1, double& y1) {
  // All four corners are needed, as a rotation can make any of them the extreme: the box from 0 to
  // 10 turned by 45 degrees reaches from about -7.07 to 7.07 in x.
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  double nx0 = INFINITY, ny0 = INFINITY, nx1 = -INFINITY, ny1 = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    nx0 = std::min(nx0, xs[i]), nx1 = std::max(nx1, xs[i]);
    ny0 = std::min(ny0, ys[i]), ny1 = std::max(ny1, ys[i]);
  }
  x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
}

}  // namespace

void NSGraphicsContext::setShadow(std::optional<Shadow> shadow) {
  // A shadow with a value that is not finite counts as none, so paintShadow() can turn the numbers
  // into pixel sizes without checking them.
  if (shadow && !(std::isfinite(shadow->offset.width) && std::isfinite(shadow->offset.height) &&
                  std::isfinite(shadow->blurRadius)))
    shadow.reset();
  if (shadow) shadow->blurRadius = std::max(0.0, shadow->blurRadius);
  state_.shadow = shadow;
}

void NSGraphicsContext::setAlpha(CGFloat alpha) {
  if (std::isfinite(alpha)) state_.alpha = std::clamp(alpha, 0.0, 1.0);
}

void NSGraphicsContext::paintShadow(const std::function<void(cairo_t*)>& drawMask, double x0, double y0, double x1, double y1) const {
  const Shadow& shadow = *state_.shadow;
  cairo_t* cr = cairo_;
  double deviceScaleX = 1, deviceScaleY = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &deviceScaleX, &deviceScaleY);
  double deviceScale = std::max(deviceScaleX, deviceScaleY);
  // Blur and offset from base units to pixels, then to device units; the
  // offset's y grows upwards, device y downwards.
  int radius = static_cast<int>(std::lround((std::sqrt(4 * std::pow(shadow.blurRadius * baseScale_ / 2, 2) + 1) - 1) / 2));
  // The radius above solves r * (r + 1) = sigma squared, which is the summed variance of three
  // boxes of radius r. A blur of 4 at base scale 1 has sigma 2, giving 1.56 and, rounded, radius
  // 2.
  double offsetX = shadow.offset.width * baseScale_ / deviceScale;
  double offsetY = -shadow.offset.height * baseScale_ / deviceScale;
  // Each of the three passes spreads ink by `radius` pixels; 2 more are spare.
  double margin = (3.0 * radius + 2) / deviceScale;

  userBoxToDevice(cr, x0, y0, x1, y1);
  x0 -= margin, y0 -= margin, x1 += margin, y1 += margin;
  // Only what can land inside the clip is worth drawing.
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  userBoxToDevice(cr, cx0, cy0, cx1, cy1);
  // The mask is shifted by the offset when painted, so the clip is shifted back here; the margin
  // keeps ink whose blur reaches in. A clip from 0 to 100 with offset 10 and margin 4 limits x to
  // -14 to 94.
  x0 = std::max(x0, cx0 - offsetX - margin), x1 = std::min(x1, cx1 - offsetX + margin);
  y0 = std::max(y0, cy0 - offsetY - margin), y1 = std::min(y1, cy1 - offsetY + margin);
  x0 = std::floor(x0), y0 = std::floor(y0);
  double pixelsWide = std::ceil((x1 - x0) * deviceScale), pixelsHigh = std::ceil((y1 - y0) * deviceScale);
  // Written so that NaN fails too; the casts to int below rely on these limits.
  if (!(pixelsWide >= 1 && pixelsHigh >= 1 && pixelsWide <= largestShadowSide && pixelsHigh <= largestShadowSide)) return;

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(pixelsWide), static_cast<int>(pixelsHigh));
  cairo_surface_set_device_scale(mask, deviceScale, deviceScale);
  cairo_t* m = cairo_create(mask);
  // User points pass through cr's matrix first and are then moved so that (x0, y0) becomes the
  // mask's origin.
  cairo_translate(m, -x0, -y0);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  cairo_transform(m, &matrix);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  drawMask(m);
  cairo_destroy(m);
  blurA8(mask, radius);

  cairo_save(cr);
  // The mask is placed in device units, so cr's matrix must not apply. Cairo keeps its path in
  // device space, and the callers can still fill or stroke it after this.
  cairo_identity_matrix(cr);
  setSourceColor(cr, shadow.color, state_.alpha);
  cairo_set_operator(cr, cairoOperator(state_.operation));
  cairo_mask_surface(cr, mask, x0 + offsetX, y0 + offsetY);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void NSGraphicsContext::paintPathShadow(const std::function<void(cairo_t*)>& shape, double x0, double y0, double x1,
                                        double y1) const {
  // The mask is drawn on another context, and the copy leaves the path on cairo_ for the shape
  // itself.
  cairo_path_t* path = cairo_copy_path(cairo_);
  paintShadow([&](cairo_t* m) {
    cairo_append_path(m, path);
    shape(m);
  }, x0, y0, x1, y1);
  cairo_path_destroy(path);
}

void NSGraphicsContext::fillCurrentPath() const {
  if (!cairo_) return;
  if (state_.shadow) {
    cairo_fill_rule_t rule = cairo_get_fill_rule(cairo_);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_fill_extents(cairo_, &x0, &y0, &x1, &y1);
    paintPathShadow([&](cairo_t* m) {
      cairo_set_fill_rule(m, rule);
      cairo_fill(m);
    }, x0, y0, x1, y1);
  }
  setSourceColor(cairo_, state_.fill, state_.alpha);
  applyCompositingOperation();
  cairo_fill(cairo_);
}

void NSGraphicsContext::strokeCurrentPath(CGFloat width) const {
  if (!cairo_) return;
  if (!std::isfinite(width) || width <= 0) {
    // A stroke would have consumed the path; dropping it keeps the outcome the same for the
    // caller.
    cairo_new_path(cairo_);
    return;
  }
  cairo_set_line_width(cairo_, width);
  if (state_.shadow) {
    cairo_line_cap_t cap = cairo_get_line_cap(cairo_);
    cairo_line_join_t join = cairo_get_line_join(cairo_);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_stroke_extents(cairo_, &x0, &y0, &x1, &y1);
    paintPathShadow([&](cairo_t* m) {
      cairo_set_line_width(m, width);
      cairo_set_line_cap(m, cap);
      cairo_set_line_join(m, join);
      cairo_stroke(m);
    }, x0, y0, x1, y1);
  }
  setSourceColor(cairo_, state_.stroke, state_.alpha);
  applyCompositingOperation();
  cairo_stroke(cairo_);
}

void NSGraphicsContext::compositeGroup(cairo_pattern_t* group) const {
  if (state_.shadow) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cairo_, &x0, &y0, &x1, &y1);
    paintShadow([&](cairo_t* m) {
      cairo_set_source(m, group);
      cairo_paint(m);
    }, x0, y0, x1, y1);
  }
  cairo_save(cairo_);
  cairo_set_source(cairo_, group);
  applyCompositingOperation();
  // Alpha is applied once to the finished group: two overlapping shapes at 0.5 stay 0.5 where they
  // overlap instead of reaching 0.75.
  cairo_paint_with_alpha(cairo_, state_.alpha);
  cairo_restore(cairo_);
}

void NSGraphicsContext::drawWithEffects(const std::function<void(cairo_t*)>& draw) const {
  if (!cairo_) return;
  // Without a shadow, alpha or special operation there is nothing to apply to the drawing as a
  // whole, so the cost of a group is spared.
  if (!state_.shadow && state_.alpha >= 1 && state_.operation == NSCompositingOperation::sourceOver) {
    draw(cairo_);
    return;
  }
  cairo_push_group(cairo_);
  cairo_save(cairo_);
  draw(cairo_);
  cairo_restore(cairo_);
  cairo_pattern_t* group = cairo_pop_group(cairo_);
  compositeGroup(group);
  cairo_pattern_destroy(group);
}

void NSGraphicsContext::beginTransparencyLayer() {
  if (!cairo_) return;
  saved_.push_back(state_);
  cairo_save(cairo_);
  // Records the depth with the layer's own entry included: 2 saved states become 3, and
  // endTransparencyLayer() unwinds to 3 before it removes that entry.
  layers_.push_back(saved_.size());
  cairo_push_group(cairo_);
  // These effects wait in the saved state for the layer as a whole; kept here, they would be
  // applied twice.
  state_.alpha = 1;
  state_.shadow.reset();
  state_.operation = NSCompositingOperation::sourceOver;
}

void NSGraphicsContext::endTransparencyLayer() {
  if (!cairo_ || layers_.empty()) return;
  // States saved inside the layer and left open go with it.
  while (saved_.size() > layers_.back()) {
    // Cairo's saves are undone in step, because a group can only be popped at the save level it
    // was pushed at.
    saved_.pop_back();
    cairo_restore(cairo_);
  }
  layers_.pop_back();
  cairo_pattern_t* group = cairo_pop_group(cairo_);
  // Brings back the shadow, alpha and operation from before the layer, which compositeGroup()
  // reads.
  state_ = saved_.back();
  saved_.pop_back();
  cairo_restore(cairo_);
  compositeGroup(group);
  cairo_pattern_destroy(group);
}

}  // namespace appkit
