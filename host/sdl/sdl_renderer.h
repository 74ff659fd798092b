// Draws what the host holds with an SDL_Renderer: the background, the screen's draw list (lines
// as thin quads, one geometry call per batch, and its texts in their places), the spheres of the
// 3-D view, then the widgets with their texts (textures cached between frames), the draw list's
// overlay, and the open dropdown list on top.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "host/sdl/pixel_canvas.h"
#include "host/sdl/sdl_text.h"

namespace pipsim {

class SdlRenderer {
 public:
  // `softwareTarget`, when given, is the ARGB8888 surface `renderer` (a software renderer) draws
  // into: opaque rectangles and lines are then written straight into it (PixelCanvas).
  SdlRenderer(SDL_Renderer* renderer, FontCache& fonts, SDL_Surface* softwareTarget = nullptr);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Draws one frame of `host` at the renderer's output size (not presented).
  void Render(const Host& host);

  // Line width in pixels for draw-list lines on a screen of this height.
  static float LineWidth(int screenHeight);

  size_t cachedTexts() const { return texts_.size(); }

 private:
  struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  };
  using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
  struct CachedText {
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;  // made when SDL draws it
    // With a pixel canvas, which blends the picture itself: it and SDL's surface of it.
    std::optional<BlendImage> image;
    SurfacePtr surface;
    int width = 0;
    int height = 0;
    uint64_t lastUsed = 0;
  };
  // A sphere's triangles as one picture.
  struct Disc {
    std::optional<BlendImage> image;  // none when SDL must draw them
    SDL_Point offset;                 // of its corner from the triangles' first corner
    uint64_t lastUsed = 0;
  };

  // Batches [from, to) and the texts among them that belong to the overlay or not.
  void DrawBatches(const DrawList& list, size_t from, size_t to, bool overlay, int w, int h);
  void DrawSpheres(const View& view, int w, int h);
  // The sphere in vertices_ and indices_ from a picture of it drawn once, when the canvas can.
  bool DrawCachedDisc();
  Disc MakeDisc(SDL_Point anchor, int left, int top, int width, int height, int margin);
  void DrawPaint(const std::vector<UiCommand>& paint, const DrawList& list, int w, int h);
  void DrawText(const UiCommand& c, int h);
  void DrawListText(const DrawTextItem& t, int w, int h);
  CachedText* Text(const std::string& text, int size, SDL_Color colour);
  bool MakeTexture(CachedText& text, SDL_Surface* surface);
  void Blit(CachedText& text, const SDL_Rect& at, uint8_t alpha);
  // The clip rectangle of SDL's drawing and the canvas's (null: none).
  void SetClip(const SDL_Rect* clip);
  void Evict();

  SDL_Renderer* renderer_;
  FontCache& fonts_;
  std::optional<PixelCanvas> canvas_;
  std::unordered_map<std::string, CachedText> texts_;
  // Keyed by the triangles' corners relative to the first one and their colours.
  std::unordered_map<std::string, Disc> discs_;
  std::string discKey_;
  uint64_t frame_ = 0;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<SDL_FRect> rects_;
  std::vector<SDL_FPoint> polyline_;
  std::vector<SDL_FPoint> shifted_;
  std::vector<SDL_FPoint> offsets_;
};

}  // namespace pipsim
