#include "host/sdl/pixel_canvas.h"

#include <algorithm>
#include <cstdlib>

namespace pipsim {
namespace {

uint32_t Opaque(SDL_Color c) {
  return 0xff000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b};
}

}  // namespace

PixelCanvas::PixelCanvas(SDL_Renderer* renderer, SDL_Surface* surface)
    : renderer_(renderer), surface_(surface), clip_{0, 0, surface->w, surface->h} {}

void PixelCanvas::SetClip(const SDL_Rect* clip) {
  const SDL_Rect whole{0, 0, surface_->w, surface_->h};
  if (clip == nullptr || !SDL_IntersectRect(clip, &whole, &clip_)) {
    clip_ = clip == nullptr ? whole : SDL_Rect{0, 0, 0, 0};
  }
}

void PixelCanvas::Begin() {
  // Whatever SDL holds back goes first, so that the order of drawing stays.
  SDL_RenderFlush(renderer_);
  pixels_ = static_cast<uint32_t*>(surface_->pixels);
  row_ = surface_->pitch / 4;
}

void PixelCanvas::Clear(SDL_Color colour) {
  Begin();
  const SDL_Rect clip = clip_;
  clip_ = {0, 0, surface_->w, surface_->h};
  FillRect({0, 0, static_cast<float>(surface_->w), static_cast<float>(surface_->h)},
           Opaque(colour));
  clip_ = clip;
}

void PixelCanvas::FillRects(const SDL_FRect* rects, int count, SDL_Color colour) {
  Begin();
  const uint32_t pixel = Opaque(colour);
  for (int i = 0; i < count; ++i) FillRect(rects[i], pixel);
}

void PixelCanvas::FillRect(const SDL_FRect& f, uint32_t pixel) {
  // The software renderer's rounding: corner and size truncated, at least one pixel.
  const SDL_Rect r{static_cast<int>(f.x), static_cast<int>(f.y), std::max(static_cast<int>(f.w), 1),
                   std::max(static_cast<int>(f.h), 1)};
  SDL_Rect in;
  if (!SDL_IntersectRect(&r, &clip_, &in)) return;
  auto* base = static_cast<uint8_t*>(surface_->pixels);
  for (int y = in.y; y < in.y + in.h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * surface_->pitch);
    std::fill(row + in.x, row + in.x + in.w, pixel);
  }
}

void PixelCanvas::DrawLines(const SDL_FPoint* points, int count, const SDL_FPoint* offsets,
                            int passes, SDL_Color colour) {
  if (count < 2 || passes < 1 || clip_.w <= 0 || clip_.h <= 0) return;
  Begin();
  // The software renderer's walk, once for each pass: the points truncated, each segment clipped
  // to the clip rectangle as SDL clips it, then stepped by Bresenham's algorithm. The passes'
  // pixels are written together, a segment at a time, which draws the same union of pixels in
  // one sweep over the points.
  const auto n = static_cast<size_t>(count), np = static_cast<size_t>(passes);
  if (points_.size() < n * np) points_.resize(n * np);
  if (inside_.size() < n) inside_.resize(n);
  const uint32_t pixel = Opaque(colour);
  if (np == 1) {
    Polyline<1>(points, n, offsets, np, pixel);
  } else if (np == 3) {
    Polyline<3>(points, n, offsets, np, pixel);
  } else {
    Polyline<0>(points, n, offsets, np, pixel);
  }
}

// `kPasses` is `passes` when not 0.
template <size_t kPasses>
void PixelCanvas::Polyline(const SDL_FPoint* points, size_t count, const SDL_FPoint* offsets,
                           size_t passes, uint32_t pixel) {
  const size_t np = kPasses > 0 ? kPasses : passes;
  SDL_Point* p = points_.data();
  // Unsigned, a coordinate left of or above the rectangle is beyond its far edge too.
  const auto width = static_cast<unsigned>(clip_.w), height = static_cast<unsigned>(clip_.h);
  for (size_t i = 0; i < count; ++i) {
    bool in = true;
    for (size_t k = 0; k < np; ++k) {
      const SDL_Point q{static_cast<int>(points[i].x + offsets[k].x),
                        static_cast<int>(points[i].y + offsets[k].y)};
      p[i * np + k] = q;
      in &= (static_cast<unsigned>(q.x - clip_.x) < width) &
            (static_cast<unsigned>(q.y - clip_.y) < height);
    }
    inside_[i] = in;
  }
  const int right = clip_.x + clip_.w, bottom = clip_.y + clip_.h;
  // A segment inside the rectangle writes its last pixels only: its first are the last ones of
  // the segment before, clipped or not, which keeps the end inside where it is.
  if (inside_[0]) {
    for (size_t k = 0; k < np; ++k) Put(p[k].x, p[k].y, pixel);
  }
  for (size_t i = 1; i < count; ++i) {
    const SDL_Point* from = p + (i - 1) * np;
    const SDL_Point* to = from + np;
    if (!inside_[i - 1] || !inside_[i]) {
      for (size_t k = 0; k < np; ++k) {
        int a = from[k].x, b = from[k].y, c = to[k].x, d = to[k].y;
        const bool inside = std::min(a, c) >= clip_.x && std::max(a, c) < right &&
                            std::min(b, d) >= clip_.y && std::max(b, d) < bottom;
        if (inside || SDL_IntersectRectAndLine(&clip_, &a, &b, &c, &d)) {
          Walk(a, b, c, d, nullptr, 0, pixel);
        }
      }
      continue;
    }
    bool steps = true;  // every pass's segment reaches the next pixel at most
    for (size_t k = 0; k < np; ++k) {
      steps &= (static_cast<unsigned>(to[k].x - from[k].x + 1) <= 2u) &
               (static_cast<unsigned>(to[k].y - from[k].y + 1) <= 2u);
    }
    if (steps) {
      // Bresenham's steps are just the two ends.
      for (size_t k = 0; k < np; ++k) Put(to[k].x, to[k].y, pixel);
      continue;
    }
    // The passes whose segment is the first pass's moved by whole pixels are one walk of it that
    // writes each of its pixels at every such move; any other walks on its own.
    ptrdiff_t stamp[kMaxStamp];
    size_t stampSize = 0;
    for (size_t k = 0; k < np; ++k) {
      const int dx = from[k].x - from[0].x, dy = from[k].y - from[0].y;
      const ptrdiff_t at = dy * row_ + dx;
      if (stampSize < kMaxStamp && to[k].x - to[0].x == dx && to[k].y - to[0].y == dy) {
        if (std::find(stamp, stamp + stampSize, at) == stamp + stampSize) stamp[stampSize++] = at;
      } else {
        Walk(from[k].x, from[k].y, to[k].x, to[k].y, nullptr, 0, pixel);
      }
    }
    Walk(from[0].x, from[0].y, to[0].x, to[0].y, stamp, stampSize, pixel);
  }
}

// Bresenham's algorithm as SDL steps it, between ends inside the clip rectangle, writing each
// pixel at every offset of `stamp` (whose pixels must be inside too), or at none but its own
// when the stamp is empty.
void PixelCanvas::Walk(int x1, int y1, int x2, int y2, const ptrdiff_t* stamp, size_t stampSize,
                       uint32_t pixel) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  int numpixels, d, dinc1, dinc2, xinc1, xinc2, yinc1, yinc2;
  if (dx >= dy) {
    numpixels = dx + 1;
    d = 2 * dy - dx;
    dinc1 = dy * 2;
    dinc2 = (dy - dx) * 2;
    xinc1 = 1, xinc2 = 1, yinc1 = 0, yinc2 = 1;
  } else {
    numpixels = dy + 1;
    d = 2 * dx - dy;
    dinc1 = dx * 2;
    dinc2 = (dx - dy) * 2;
    xinc1 = 0, xinc2 = 1, yinc1 = 1, yinc2 = 1;
  }
  if (x1 > x2) xinc1 = -xinc1, xinc2 = -xinc2;
  if (y1 > y2) yinc1 = -yinc1, yinc2 = -yinc2;
  uint32_t* at = pixels_ + y1 * row_ + x1;
  const ptrdiff_t step1 = yinc1 * row_ + xinc1, step2 = yinc2 * row_ + xinc2;
  // Selections rather than branches: which way the next step goes is a coin toss on a slope.
  auto walk = [&](auto write) {
    for (int i = 0; i < numpixels; ++i) {
      write(at);
      const bool first = d < 0;
      d += first ? dinc1 : dinc2;
      at += first ? step1 : step2;
    }
  };
  switch (stampSize) {
    case 0:
      walk([pixel](uint32_t* q) { *q = pixel; });
      break;
    case 1:
      walk([&](uint32_t* q) { q[stamp[0]] = pixel; });
      break;
    case 2:
      walk([&](uint32_t* q) { q[stamp[0]] = q[stamp[1]] = pixel; });
      break;
    default:
      walk([&](uint32_t* q) {
        for (size_t k = 0; k < stampSize; ++k) q[stamp[k]] = pixel;
      });
  }
}

}  // namespace pipsim
