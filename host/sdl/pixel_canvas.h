// Opaque rectangles and lines, and blended pictures (texts), written straight into the ARGB8888
// surface of SDL's software renderer: the pixels SDL's own filling, line drawing and blitting give
// there (corners, sizes and points truncated, lines clipped as SDL clips them and stepped by
// Bresenham's algorithm, alpha blended by SDL's own arithmetic), without SDL's cost per call and
// per pixel, which a chart's thousands of tiny shapes and its texts are mostly made of. What SDL
// has queued is drawn first.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pipsim {

// A picture with an alpha channel (a text SDL_ttf rendered blended) as the canvas blends it: row
// by row, the runs of its pixels whose alpha is not 0, the only ones blending changes, each run
// opaque or translucent throughout.
class BlendImage {
 public:
  // Any surface SDL can convert to ARGB8888; an empty picture when it cannot.
  explicit BlendImage(SDL_Surface* surface);

  struct Run {
    int y = 0;
    int x = 0;
    int length = 0;
    size_t first = 0;     // its first pixel in pixels()
    bool opaque = false;  // all its pixels opaque; else none
  };

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Run> runs_;
  std::vector<uint32_t> pixels_;
};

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
  // As SDL_RenderCopy, at the picture's own size with its top-left corner at (x, y), of a texture
  // made from the picture's surface, blended, its alpha modulated by `alpha`. False, and nothing
  // drawn, when SDL blends with that alpha in a way the canvas does not know (SDL then draws it):
  // the first picture blended with an alpha is checked against SDL's own blit of a test picture.
  bool Blend(const BlendImage& image, int x, int y, uint8_t alpha);

 private:
  // SDL's arithmetic of a blit with per-pixel alpha, as far as it is known here.
  enum class Blending : uint8_t { kUnchecked, kUnknown, kShifted, kDivided };

  static constexpr size_t kMaxStamp = 8;

  void Begin();
  void FillRect(const SDL_FRect& rect, uint32_t pixel);
  template <size_t kPasses>
  void Polyline(const SDL_FPoint* points, size_t count, const SDL_FPoint* offsets, size_t passes,
                uint32_t pixel);
  void Walk(int x1, int y1, int x2, int y2, const ptrdiff_t* stamp, size_t stampSize,
            uint32_t pixel);
  void Put(int x, int y, uint32_t pixel) { pixels_[static_cast<ptrdiff_t>(y) * row_ + x] = pixel; }
  // Where blending writes: pixels, the pitch in pixels, the clip rectangle.
  struct Target {
    uint32_t* pixels;
    ptrdiff_t row;
    SDL_Rect clip;
  };
  Blending Check(uint8_t alpha);
  static void BlendRuns(Blending how, const BlendImage& image, int x, int y, uint32_t alpha,
                        const Target& target);

  SDL_Renderer* renderer_;
  SDL_Surface* surface_;
  SDL_Rect clip_;
  uint32_t* pixels_ = nullptr;  // the surface's, and its pitch in pixels, as of Begin
  ptrdiff_t row_ = 0;
  // Every pass's points of a polyline, truncated, the passes of a point together.
  std::vector<SDL_Point> points_;
  std::vector<uint8_t> inside_;  // whether all of a point's passes are inside the clip rectangle
  std::array<Blending, 256> blending_{};  // by alpha modulation
};

}  // namespace pipsim
