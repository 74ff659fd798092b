// Rendering without any display: an ARGB8888 software surface with SDL's software renderer, for
// screenshots (PNG) and pixel checks. Output is identical from run to run.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/geometry.h"
#include "host/host.h"
#include "host/sdl/sdl_renderer.h"
#include "host/sdl/sdl_text.h"

namespace pipsim {

class OffscreenRenderer {
 public:
  // Throws std::runtime_error when SDL cannot make the surface or the renderer.
  OffscreenRenderer(int width, int height, FontCache& fonts);
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // A new surface of another size (the text cache starts again).
  void Resize(int width, int height);

  void Render(const Host& host);
  // Throws FileError naming the file when it cannot be written.
  void SavePng(const std::filesystem::path& file) const;
  // The colour at a pixel, with y counted from the bottom as in the host.
  Color PixelAt(int x, int y) const;
  SDL_Surface* surface() const { return surface_; }

 private:
  void Create();
  void Release();

  FontCache& fonts_;
  int width_;
  int height_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlRenderer> drawer_;
};

}  // namespace pipsim
