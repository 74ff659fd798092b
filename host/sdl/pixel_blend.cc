// The pixel canvas's blended pictures: SDL's arithmetic of an alpha-blended blit, run only over
// the pixels a picture covers, and the check that it is the arithmetic this SDL uses.
#include <algorithm>

#include "host/sdl/pixel_canvas.h"

namespace pipsim {
namespace {

constexpr uint32_t Channel(uint32_t pixel, int shift) {
  return (pixel >> shift) & 0xffu;
}

// x / 255 in each 16-bit half of a 32-bit word, exact for every product of two bytes.
constexpr uint32_t DivideHalves(uint32_t x) {
  return ((x + 0x00010001u + ((x >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

// SDL's blit of per-pixel alpha without modulation (its MMX blitter): each channel the sum of
// source and destination weighted by alpha and its complement, each product shifted down by 8
// bits; a transparent pixel leaves the destination, an opaque one replaces it. Red and blue, and
// the destination's green and alpha, go in pairs, one to each half of a word.
inline uint32_t Shifted(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24, rest = 255 - a;
  if (a == 0) return d;
  if (a == 255) return s;
  const uint32_t rb = (((s & 0x00ff00ffu) * a) >> 8) & 0x00ff00ffu;
  const uint32_t g = (((s >> 8) & 0xffu) * a) >> 8;
  const uint32_t underRb = (((d & 0x00ff00ffu) * rest) >> 8) & 0x00ff00ffu;
  const uint32_t underGa = ((((d >> 8) & 0x00ff00ffu) * rest) >> 8) & 0x00ff00ffu;
  return (rb + underRb) | (g + (underGa & 0xffu)) << 8 | (((a * 255) >> 8) + (underGa >> 16)) << 24;
}

// SDL's general blit with the alpha modulated by `mod`: the source premultiplied by its alpha and
// the destination weighted by its complement, each product divided by 255.
inline uint32_t Divided(uint32_t s, uint32_t d, uint32_t mod) {
  uint32_t a = s >> 24;
  if (mod != 255) a = a * mod / 255;
  const uint32_t rest = 255 - a;
  uint32_t rb = s & 0x00ff00ffu, g = (s >> 8) & 0xffu;
  if (a < 255) {
    rb = DivideHalves(rb * a);
    g = g * a / 255;
  }
  const uint32_t underRb = DivideHalves((d & 0x00ff00ffu) * rest);
  const uint32_t underGa = DivideHalves(((d >> 8) & 0x00ff00ffu) * rest);
  return (rb + underRb) | (g + (underGa & 0xffu)) << 8 | (a + (underGa >> 16)) << 24;
}

uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ (x >> 16);
}

uint32_t* Row(SDL_Surface* s, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                     static_cast<ptrdiff_t>(y) * s->pitch);
}

// Each pixel the picture covers, cropped to the clip rectangle as SDL's blit crops it, blended
// by `blend` (source, destination); opaque runs are copied when `copyOpaque`.
template <typename Target, typename Blend>
void Runs(const BlendImage& image, int x, int y, const Target& target, bool copyOpaque,
          Blend blend) {
  const int right = target.clip.x + target.clip.w, bottom = target.clip.y + target.clip.h;
  for (const BlendImage::Run& run : image.runs()) {
    const int row = y + run.y;
    if (row < target.clip.y || row >= bottom) continue;
    const int from = std::max(x + run.x, target.clip.x);
    const int to = std::min(x + run.x + run.length, right);
    const uint32_t* src = image.pixels().data() + run.first + (from - x - run.x);
    uint32_t* dst = target.pixels + static_cast<ptrdiff_t>(row) * target.row;
    if (run.opaque && copyOpaque) {
      if (from < to) std::copy(src, src + (to - from), dst + from);
      continue;
    }
    for (int i = from; i < to; ++i, ++src) dst[i] = blend(*src, dst[i]);
  }
}

}  // namespace

BlendImage::BlendImage(SDL_Surface* surface) {
  if (surface == nullptr) return;
  const bool convert = surface->format->format != SDL_PIXELFORMAT_ARGB8888;
  SDL_Surface* argb =
      convert ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0) : surface;
  if (argb == nullptr) return;
  if (SDL_LockSurface(argb) == 0) {
    width_ = argb->w;
    height_ = argb->h;
    for (int y = 0; y < height_; ++y) {
      const uint32_t* row = Row(argb, y);
      for (int x = 0; x < width_;) {
        if ((row[x] >> 24) == 0) {
          ++x;
          continue;
        }
        // A run of opaque pixels, or of translucent ones.
        const bool opaque = (row[x] >> 24) == 255;
        Run run{y, x, 0, pixels_.size(), opaque};
        for (; x < width_ && (row[x] >> 24) != 0 && ((row[x] >> 24) == 255) == opaque; ++x) {
          pixels_.push_back(row[x]);
        }
        run.length = x - run.x;
        runs_.push_back(run);
      }
    }
    SDL_UnlockSurface(argb);
  }
  if (convert) SDL_FreeSurface(argb);
}

bool PixelCanvas::Blend(const BlendImage& image, int x, int y, uint8_t alpha) {
  Blending& how = blending_[alpha];
  if (how == Blending::kUnchecked) how = Check(alpha);
  if (how == Blending::kUnknown) return false;
  Begin();
  BlendRuns(how, image, x, y, alpha, {pixels_, row_, clip_});
  return true;
}

void PixelCanvas::BlendRuns(Blending how, const BlendImage& image, int x, int y, uint32_t alpha,
                            const Target& target) {
  if (how == Blending::kShifted) {
    // An opaque pixel replaces what it covers.
    Runs(image, x, y, target, true, [](uint32_t s, uint32_t d) { return Shifted(s, d); });
  } else {
    Runs(image, x, y, target, alpha == 255,
         [alpha](uint32_t s, uint32_t d) { return Divided(s, d, alpha); });
  }
}

PixelCanvas::Blending PixelCanvas::Check(uint8_t alpha) {
  // A test picture of every alpha over colours and backgrounds of every kind, opaque and not,
  // blitted by SDL's software renderer and by the canvas: the canvas's arithmetic is the one
  // that gives SDL's every pixel.
  constexpr int kWidth = 256, kHeight = 32;
  auto make = [] {
    return SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  };
  SDL_Surface* picture = make();
  SDL_Surface* bySdl = make();
  SDL_Surface* byCanvas = make();
  SDL_Renderer* renderer = bySdl != nullptr ? SDL_CreateSoftwareRenderer(bySdl) : nullptr;
  // Every other row of the background opaque, as a screen is; the others of any alpha.
  auto background = [](SDL_Surface* s) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        Row(s, y)[x] = Mix(static_cast<uint32_t>(y * kWidth + x) + 0x9e3779b9u) |
                       (y % 2 == 0 ? 0xff000000u : 0);
      }
    }
  };
  SDL_Texture* texture = nullptr;
  Blending found = Blending::kUnknown;
  if (picture != nullptr && byCanvas != nullptr && renderer != nullptr) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        Row(picture, y)[x] = static_cast<uint32_t>(x) << 24 |
                             (Mix(static_cast<uint32_t>(y * kWidth + x)) & 0xffffffu);
      }
    }
    background(bySdl);
    texture = SDL_CreateTextureFromSurface(renderer, picture);
  }
  if (texture != nullptr) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(texture, alpha);
    const SDL_Rect at{0, 0, kWidth, kHeight};
    SDL_RenderCopy(renderer, texture, nullptr, &at);
    SDL_RenderFlush(renderer);
    const BlendImage image(picture);
    for (Blending candidate : {Blending::kShifted, Blending::kDivided}) {
      // SDL's blitter of unmodulated alpha is the only one that does not modulate.
      if (candidate == Blending::kShifted && alpha != 255) continue;
      background(byCanvas);
      BlendRuns(candidate, image, 0, 0, alpha,
                {Row(byCanvas, 0), byCanvas->pitch / 4, {0, 0, kWidth, kHeight}});
      bool same = true;
      for (int y = 0; y < kHeight && same; ++y) {
        same = std::equal(Row(bySdl, y), Row(bySdl, y) + kWidth, Row(byCanvas, y));
      }
      if (same) {
        found = candidate;
        break;
      }
    }
    SDL_DestroyTexture(texture);
  }
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(picture);
  SDL_FreeSurface(bySdl);
  SDL_FreeSurface(byCanvas);
  return found;
}

}  // namespace pipsim
