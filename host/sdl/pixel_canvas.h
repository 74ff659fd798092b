// Opaque rectangles and lines written straight into the ARGB8888 surface of SDL's software
// renderer: the pixels SDL's own filling and line drawing give there (corners, sizes and points
// truncated, lines clipped as SDL clips them and stepped by Bresenham's algorithm), without SDL's
// cost per call, which a chart's thousands of tiny shapes are mostly made of. What SDL has queued
// is drawn first.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pipsim {

class PixelCanvas {
 public:
  // `surface` must be ARGB8888 and the target of `renderer`, a software renderer.
  PixelCanvas(SDL_Renderer* renderer, SDL_Surface* surface);

  // Pixels outside `clip` (null: the whole surface) are left alone.
  void SetClip(const SDL_Rect* clip);
  // As SDL_RenderClear with an opaque colour: the whole surface, whatever the clip.
  void Clear(SDL_Color colour);
  // As SDL_RenderFillRectsF with an opaque colour.
  void FillRects(const SDL_FRect* rects, int count, SDL_Color colour);
  // As SDL_RenderDrawLinesF with an opaque colour, once for each of the `passes` offsets added to
  // every point.
  void DrawLines(const SDL_FPoint* points, int count, const SDL_FPoint* offsets, int passes,
                 SDL_Color colour);

 private:
  static constexpr size_t kMaxStamp = 8;

  void Begin();
  void FillRect(const SDL_FRect& rect, uint32_t pixel);
  template <size_t kPasses>
  void Polyline(const SDL_FPoint* points, size_t count, const SDL_FPoint* offsets, size_t passes,
                uint32_t pixel);
  void Walk(int x1, int y1, int x2, int y2, const ptrdiff_t* stamp, size_t stampSize,
            uint32_t pixel);
  void Put(int x, int y, uint32_t pixel) { pixels_[static_cast<ptrdiff_t>(y) * row_ + x] = pixel; }

  SDL_Renderer* renderer_;
  SDL_Surface* surface_;
  SDL_Rect clip_;
  uint32_t* pixels_ = nullptr;  // the surface's, and its pitch in pixels, as of Begin
  ptrdiff_t row_ = 0;
  // Every pass's points of a polyline, truncated, the passes of a point together.
  std::vector<SDL_Point> points_;
  std::vector<uint8_t> inside_;  // whether all of a point's passes are inside the clip rectangle
};

}  // namespace pipsim
