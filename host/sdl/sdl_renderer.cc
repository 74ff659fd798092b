#include "host/sdl/sdl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

namespace pipsim {
namespace {

Uint8 Channel(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
}

SDL_Color ToSdl(Color c) {
  return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

// Opaque colours are written without blending: the same pixels as blending at full alpha, and
// the software renderer writes them several times faster.
void SetDrawColour(SDL_Renderer* renderer, SDL_Color c) {
  SDL_SetRenderDrawBlendMode(renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

SDL_Rect ToSdlRect(const PixelRect& r, int screenHeight) {
  const int x0 = static_cast<int>(std::lround(r.x));
  const int x1 = static_cast<int>(std::lround(r.Right()));
  const int yTop = screenHeight - static_cast<int>(std::lround(r.Top()));
  const int yBottom = screenHeight - static_cast<int>(std::lround(r.y));
  return {x0, yTop, x1 - x0, yBottom - yTop};
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, FontCache& fonts, SDL_Surface* softwareTarget)
    : renderer_(renderer), fonts_(fonts) {
  if (softwareTarget != nullptr && softwareTarget->format->format == SDL_PIXELFORMAT_ARGB8888) {
    canvas_.emplace(renderer, softwareTarget);
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

SdlRenderer::~SdlRenderer() = default;

float SdlRenderer::LineWidth(int screenHeight) {
  return std::max(1.f, std::round(static_cast<float>(screenHeight) / 720.f));
}

void SdlRenderer::Render(const Host& host) {
  ++frame_;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  SetClip(nullptr);
  const SDL_Color bg = ToSdl(Host::kBackground);
  if (canvas_) {
    canvas_->Clear(bg);
  } else {
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer_);
  }
  const DrawList& list = host.drawList();
  DrawBatches(list, 0, list.overlayStart(), false, w, h);
  DrawSpheres(host.view(), w, h);
  DrawPaint(host.paintList(), list, w, h);
  SetClip(nullptr);
  Evict();
}

void SdlRenderer::DrawBatches(const DrawList& list, size_t from, size_t to, bool overlay, int w,
                              int h) {
  // The spheres share the vertex buffers; nothing of theirs may be drawn again here.
  vertices_.clear();
  indices_.clear();
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  auto point = [&](const DrawVertex& v) { return SDL_FPoint{v.x * fw, (1 - v.y) * fh}; };

  // Most of a chart is axis-aligned rectangles of one colour (candle bodies, wicks, grid lines,
  // histogram bars). They are drawn as filled rectangles, which every renderer does quickly; the
  // software renderer in particular rasterises triangles one by one with blending. Runs of them
  // in one colour go out in one call, and everything keeps its drawing order.
  SDL_Color rectColour{0, 0, 0, 0};
  auto flushRects = [&] {
    if (rects_.empty()) return;
    if (canvas_ && rectColour.a == 255) {
      canvas_->FillRects(rects_.data(), static_cast<int>(rects_.size()), rectColour);
    } else {
      SetDrawColour(renderer_, rectColour);
      SDL_RenderFillRectsF(renderer_, rects_.data(), static_cast<int>(rects_.size()));
    }
    rects_.clear();
  };
  auto flushGeometry = [&] {
    if (indices_.empty()) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
    vertices_.clear();
    indices_.clear();
  };
  // Slanted lines of one colour are joined into polylines and drawn as pixel lines, repeated
  // over a small square of offsets for thicker lines: far cheaper than two triangles a segment.
  SDL_Color lineColour{0, 0, 0, 0};
  int lineWidth = 1;
  auto flushLines = [&] {
    if (polyline_.size() < 2) {
      polyline_.clear();
      return;
    }
    // A cross of offsets thickens the line in both directions whatever its slope.
    const float centre = static_cast<float>(lineWidth - 1) / 2;
    offsets_.clear();
    for (int pass = 0; pass < 2 * lineWidth - 1; ++pass) {
      const int along = pass < lineWidth ? pass : pass - lineWidth + 1;
      const float dx = (pass < lineWidth ? static_cast<float>(along) : centre) - centre;
      const float dy = (pass < lineWidth ? centre : static_cast<float>(along)) - centre;
      offsets_.push_back({dx, dy});
    }
    if (canvas_ && lineColour.a == 255) {
      canvas_->DrawLines(polyline_.data(), static_cast<int>(polyline_.size()), offsets_.data(),
                         static_cast<int>(offsets_.size()), lineColour);
      polyline_.clear();
      return;
    }
    SetDrawColour(renderer_, lineColour);
    for (const SDL_FPoint& offset : offsets_) {
      shifted_.resize(polyline_.size());
      for (size_t i = 0; i < polyline_.size(); ++i) {
        shifted_[i] = {polyline_[i].x + offset.x, polyline_[i].y + offset.y};
      }
      SDL_RenderDrawLinesF(renderer_, shifted_.data(), static_cast<int>(shifted_.size()));
    }
    polyline_.clear();
  };
  auto addLine = [&](SDL_Color c, SDL_FPoint a, SDL_FPoint b, int pixels) {
    const bool continues = !polyline_.empty() && polyline_.back().x == a.x &&
                           polyline_.back().y == a.y && pixels == lineWidth &&
                           std::memcmp(&c, &lineColour, sizeof c) == 0;
    if (!continues) {
      flushLines();
      polyline_.push_back(a);
    }
    lineColour = c;
    lineWidth = pixels;
    polyline_.push_back(b);
  };
  auto addRect = [&](SDL_Color c, float x0, float y0, float x1, float y1) {
    flushGeometry();
    flushLines();
    if (!rects_.empty() && std::memcmp(&c, &rectColour, sizeof c) != 0) flushRects();
    rectColour = c;
    const float left = std::min(x0, x1), top = std::min(y0, y1);
    rects_.push_back({left, top, std::max(x0, x1) - left, std::max(y0, y1) - top});
  };
  auto sameColour = [](const DrawVertex& a, const DrawVertex& b) { return a.color == b.color; };
  // Neighbouring vertices mostly share a colour: it is converted once for the run of them.
  Color lastColour{-1, -1, -1, -1};
  SDL_Color lastSdl{0, 0, 0, 0};
  auto sdlColour = [&](const Color& c) {
    if (!(c == lastColour)) {
      lastColour = c;
      lastSdl = ToSdl(c);
    }
    return lastSdl;
  };
  // The clip rectangle in force; changing it first draws what was gathered under the old one.
  DrawClip clip;
  bool clipSet = false;
  auto useClip = [&](const DrawClip& c) {
    if (clipSet && c == clip) return;
    flushRects();
    flushLines();
    flushGeometry();
    clip = c;
    clipSet = true;
    if (c.WholeScreen()) {
      SetClip(nullptr);
      return;
    }
    const int x0 = static_cast<int>(std::lround(c.x0 * fw));
    const int x1 = static_cast<int>(std::lround(c.x1 * fw));
    const int top = static_cast<int>(std::lround((1 - c.y1) * fh));
    const int bottom = static_cast<int>(std::lround((1 - c.y0) * fh));
    const SDL_Rect r{x0, top, std::max(0, x1 - x0), std::max(0, bottom - top)};
    SetClip(&r);
  };

  // Texts go out between the batches they were added between.
  const std::vector<DrawTextItem>& texts = list.texts();
  size_t nextText = 0;
  auto textsBefore = [&](size_t batchIndex) {
    while (nextText < texts.size() && texts[nextText].batch <= batchIndex) {
      const DrawTextItem& t = texts[nextText++];
      if (t.overlay != overlay || t.batch < from) continue;
      useClip(t.clip);
      flushRects();
      flushLines();
      flushGeometry();
      DrawListText(t, w, h);
    }
  };

  const std::vector<DrawCommand>& commands = list.commands();
  const std::vector<DrawVertex>& allVertices = list.vertices();
  to = std::min(to, commands.size());
  for (size_t bi = from; bi < to; ++bi) {
    textsBefore(bi);
    const DrawCommand& batch = commands[bi];
    useClip(batch.clip);
    const float width = batch.lineWidth > 0 ? batch.lineWidth : LineWidth(h);
    const float half = width / 2;
    const int linePixels = std::max(1, static_cast<int>(std::lround(width)));
    auto segment = [&](const DrawVertex& a, const DrawVertex& b) {
      const SDL_FPoint p0 = point(a), p1 = point(b);
      if (sameColour(a, b) && (p0.x == p1.x || p0.y == p1.y)) {
        // Vertical or horizontal: a rectangle as thick as the line, reaching half a width past
        // both ends so that joints meet.
        addRect(sdlColour(a.color), std::min(p0.x, p1.x) - half, std::min(p0.y, p1.y) - half,
                std::max(p0.x, p1.x) + half, std::max(p0.y, p1.y) + half);
        return;
      }
      flushRects();
      if (sameColour(a, b)) {
        flushGeometry();
        addLine(sdlColour(a.color), p0, p1, linePixels);
        return;
      }
      flushLines();
      float dx = p1.x - p0.x, dy = p1.y - p0.y;
      const float len = std::hypot(dx, dy);
      float nx = 0, ny = 0;
      if (len > 0) {
        nx = -dy / len * half;
        ny = dx / len * half;
      } else {
        // A zero-length line still shows as a dot.
        nx = half;
        dx = 0;
        ny = 0;
      }
      // Extend along the line by half the width so that strip joints meet without gaps.
      const float ex = len > 0 ? dx / len * half : 0, ey = len > 0 ? dy / len * half : half;
      const SDL_Color ca = sdlColour(a.color), cb = sdlColour(b.color);
      const int base = static_cast<int>(vertices_.size());
      vertices_.push_back({{p0.x + nx - ex, p0.y + ny - ey}, ca, {0, 0}});
      vertices_.push_back({{p0.x - nx - ex, p0.y - ny - ey}, ca, {0, 0}});
      vertices_.push_back({{p1.x - nx + ex, p1.y - ny + ey}, cb, {0, 0}});
      vertices_.push_back({{p1.x + nx + ex, p1.y + ny + ey}, cb, {0, 0}});
      indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    const std::span<const DrawVertex> v(allVertices.data() + batch.firstVertex, batch.vertexCount);
    switch (batch.type) {
      case PrimitiveType::kLines:
        for (size_t i = 0; i + 1 < v.size(); i += 2) segment(v[i], v[i + 1]);
        break;
      case PrimitiveType::kLineStrip: {
        // Most of a chart: a segment in the colour of the one before, which ended the polyline
        // being gathered, just extends it.
        bool extends = false;
        for (size_t i = 0; i + 1 < v.size(); ++i) {
          if (extends && sameColour(v[i], v[i + 1])) {
            const SDL_FPoint p0 = polyline_.back(), p1 = point(v[i + 1]);
            if (p0.x != p1.x && p0.y != p1.y) {
              polyline_.push_back(p1);
              continue;
            }
          }
          segment(v[i], v[i + 1]);
          extends = !polyline_.empty();
        }
        break;
      }
      case PrimitiveType::kQuads:
        for (size_t i = 0; i + 3 < v.size(); i += 4) {
          SDL_FPoint p[4];
          for (size_t k = 0; k < 4; ++k) p[k] = point(v[i + k]);
          const bool oneColour = sameColour(v[i], v[i + 1]) && sameColour(v[i], v[i + 2]) &&
                                 sameColour(v[i], v[i + 3]);
          // Corners in either winding: (x0,y0) (x0,y1) (x1,y1) (x1,y0), or rotated by one.
          const bool upright =
              (p[0].x == p[1].x && p[2].x == p[3].x && p[1].y == p[2].y && p[0].y == p[3].y) ||
              (p[0].y == p[1].y && p[2].y == p[3].y && p[1].x == p[2].x && p[0].x == p[3].x);
          if (oneColour && upright) {
            addRect(sdlColour(v[i].color), p[0].x, p[0].y, p[2].x, p[2].y);
            continue;
          }
          flushRects();
          flushLines();
          const int base = static_cast<int>(vertices_.size());
          for (size_t k = 0; k < 4; ++k) {
            vertices_.push_back({p[k], sdlColour(v[i + k].color), {0, 0}});
          }
          indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        break;
    }
  }
  flushRects();
  flushLines();
  flushGeometry();
  textsBefore(to);
  if (clipSet && !clip.WholeScreen()) {
    SetClip(nullptr);
  }
}

void SdlRenderer::DrawListText(const DrawTextItem& t, int w, int h) {
  if (t.color.a <= 0) return;
  const SDL_Color col = ToSdl(t.color);
  CachedText* c = Text(t.text, t.fontSize, col);
  if (c == nullptr) return;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  float x = t.x0 * fw;
  if (t.align == TextAlignH::kRight) x = t.x1 * fw - static_cast<float>(c->width);
  if (t.align == TextAlignH::kCenter) x = (t.x0 + t.x1) / 2 * fw - static_cast<float>(c->width) / 2;
  const float centre = (1 - (t.y0 + t.y1) / 2) * fh;
  SDL_Rect dst{static_cast<int>(std::lround(x)),
               static_cast<int>(std::lround(centre - static_cast<float>(c->height) / 2)), c->width,
               c->height};
  Blit(*c, dst, col.a);
}

void SdlRenderer::DrawSpheres(const View& view, int w, int h) {
  (void)w;
  constexpr int kSegments = 32;
  for (const auto& s : view.spheres()) {
    if (!s->visible) continue;
    const Vec3 c = view.WorldToScreenPoint(s->position);
    const float radius = s->Radius() * static_cast<float>(h) / (2 * View::kHalfHeight);
    if (radius <= 0) continue;
    const float cx = c.x, cy = static_cast<float>(h) - c.y;
    vertices_.clear();
    indices_.clear();
    // A lit look: bright where the light (top left) meets the surface, dark at the far rim.
    const SDL_Color centre = ToSdl(s->color * 1.35f);
    const SDL_Color rimLit = ToSdl(s->color * 0.95f);
    const SDL_Color rimDark = ToSdl(s->color * 0.45f);
    vertices_.push_back({{cx - radius * 0.3f, cy - radius * 0.3f}, centre, {0, 0}});
    for (int i = 0; i <= kSegments; ++i) {
      const double a = 2 * std::numbers::pi * i / kSegments;
      const float px = cx + radius * static_cast<float>(std::cos(a));
      const float py = cy + radius * static_cast<float>(std::sin(a));
      // Facing the light: the direction (-1, -1) on screen.
      const float lit = static_cast<float>((-std::cos(a) - std::sin(a)) / std::numbers::sqrt2);
      const float t = (lit + 1) / 2;
      SDL_Color col{static_cast<Uint8>(rimDark.r + (rimLit.r - rimDark.r) * t),
                    static_cast<Uint8>(rimDark.g + (rimLit.g - rimDark.g) * t),
                    static_cast<Uint8>(rimDark.b + (rimLit.b - rimDark.b) * t), rimLit.a};
      vertices_.push_back({{px, py}, col, {0, 0}});
      if (i > 0) indices_.insert(indices_.end(), {0, i, i + 1});
    }
    if (canvas_ && DrawCachedDisc()) continue;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
  }
}

bool SdlRenderer::DrawCachedDisc() {
  // SDL's software renderer truncates the corners of its triangles to whole pixels and fills
  // them by whole-pixel arithmetic from there, each into a picture of its own that it blends
  // into the screen. A disc of the same corners relative to its first one, in the same colours,
  // is the same pictures moved: when no two of its triangles share a pixel, they are one picture,
  // made once by SDL and blended from there.
  constexpr int kMargin = 2;
  constexpr float kFar = 1 << 20;
  discKey_.clear();
  int left = 0, top = 0, right = 0, bottom = 0;
  SDL_Point anchor{0, 0};
  for (size_t i = 0; i < vertices_.size(); ++i) {
    const SDL_Vertex& v = vertices_[i];
    // A transparent corner would leave pixels of its triangle looking uncovered.
    if (v.color.a == 0 || !(std::fabs(v.position.x) < kFar && std::fabs(v.position.y) < kFar)) {
      return false;
    }
    const SDL_Point p{static_cast<int>(v.position.x), static_cast<int>(v.position.y)};
    if (i == 0) anchor = p;
    const int x = p.x - anchor.x, y = p.y - anchor.y;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    discKey_.append(reinterpret_cast<const char*>(&x), sizeof x);
    discKey_.append(reinterpret_cast<const char*>(&y), sizeof y);
    discKey_.append(reinterpret_cast<const char*>(&v.color), sizeof v.color);
  }
  auto it = discs_.find(discKey_);
  if (it == discs_.end()) {
    it = discs_
             .emplace(discKey_, MakeDisc(anchor, left, top, right - left + 1 + 2 * kMargin,
                                         bottom - top + 1 + 2 * kMargin, kMargin))
             .first;
  }
  it->second.lastUsed = frame_;
  if (!it->second.image) return false;
  return canvas_->Blend(*it->second.image, anchor.x + it->second.offset.x,
                        anchor.y + it->second.offset.y, 255);
}

SdlRenderer::Disc SdlRenderer::MakeDisc(SDL_Point anchor, int left, int top, int width, int height,
                                        int margin) {
  Disc disc{std::nullopt, {left - margin, top - margin}, frame_};
  auto make = [&] {
    return SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  };
  SDL_Surface* whole = make();
  SDL_Surface* one = make();
  SDL_Renderer* renderer = one != nullptr ? SDL_CreateSoftwareRenderer(one) : nullptr;
  if (whole != nullptr && renderer != nullptr) {
    // The corners as whole numbers, which SDL truncates to themselves; each triangle's colours
    // written as they are, the picture SDL would blend.
    std::vector<SDL_Vertex> moved(vertices_);
    for (SDL_Vertex& v : moved) {
      v.position = {static_cast<float>(static_cast<int>(v.position.x) - anchor.x - disc.offset.x),
                    static_cast<float>(static_cast<int>(v.position.y) - anchor.y - disc.offset.y)};
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    bool apart = true;
    for (size_t t = 0; t + 2 < indices_.size() && apart; t += 3) {
      SDL_FillRect(one, nullptr, 0);
      SDL_RenderGeometry(renderer, nullptr, moved.data(), static_cast<int>(moved.size()),
                         indices_.data() + t, 3);
      SDL_RenderFlush(renderer);
      for (int y = 0; y < height && apart; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(one->pixels) + y * one->pitch);
        auto* to =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(whole->pixels) + y * whole->pitch);
        for (int x = 0; x < width; ++x) {
          if (from[x] == 0) continue;
          apart = to[x] == 0;
          to[x] = from[x];
          if (!apart) break;
        }
      }
    }
    if (apart) disc.image.emplace(whole);
  }
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(one);
  SDL_FreeSurface(whole);
  return disc;
}

void SdlRenderer::DrawPaint(const std::vector<UiCommand>& paint, const DrawList& list, int w,
                            int h) {
  for (const UiCommand& c : paint) {
    switch (c.type) {
      case UiCommand::Type::kOverlay:
        SetClip(nullptr);
        DrawBatches(list, list.overlayStart(), list.commands().size(), true, w, h);
        break;
      case UiCommand::Type::kFill: {
        const SDL_Color col = ToSdl(c.color);
        const SDL_Rect r = ToSdlRect(c.rect, h);
        if (canvas_ && col.a == 255 && r.w > 0 && r.h > 0) {
          const SDL_FRect f{static_cast<float>(r.x), static_cast<float>(r.y),
                            static_cast<float>(r.w), static_cast<float>(r.h)};
          canvas_->FillRects(&f, 1, col);
          break;
        }
        SetDrawColour(renderer_, col);
        SDL_RenderFillRect(renderer_, &r);
        break;
      }
      case UiCommand::Type::kText:
        DrawText(c, h);
        break;
      case UiCommand::Type::kClipBegin: {
        const SDL_Rect r = ToSdlRect(c.rect, h);
        SetClip(&r);
        break;
      }
      case UiCommand::Type::kClipEnd:
        SetClip(nullptr);
        break;
    }
  }
}

void SdlRenderer::DrawText(const UiCommand& c, int h) {
  if (c.text.empty() || c.color.a <= 0) return;
  const SDL_Color col = ToSdl(c.color);
  CachedText* t = Text(c.text, c.fontSize, col);
  if (t == nullptr) return;
  SDL_Rect dst{static_cast<int>(std::lround(c.rect.x)),
               h - static_cast<int>(std::lround(c.rect.Top())), t->width, t->height};
  if (c.shadow) {
    CachedText* shadow = Text(c.text, c.fontSize, {0, 0, 0, 255});
    if (shadow != nullptr) {
      const int off = std::max(1, c.fontSize / 16);
      SDL_Rect sh{dst.x + off, dst.y + off, dst.w, dst.h};
      Blit(*shadow, sh, Channel(0.6f * c.color.a));
    }
  }
  Blit(*t, dst, col.a);
}

void SdlRenderer::Blit(CachedText& text, const SDL_Rect& at, uint8_t alpha) {
  if (text.image && canvas_->Blend(*text.image, at.x, at.y, alpha)) return;
  if (text.texture == nullptr) {
    if (text.surface == nullptr || !MakeTexture(text, text.surface.get())) return;
    text.surface.reset();
  }
  SDL_SetTextureAlphaMod(text.texture.get(), alpha);
  SDL_RenderCopy(renderer_, text.texture.get(), nullptr, &at);
}

void SdlRenderer::SetClip(const SDL_Rect* clip) {
  SDL_RenderSetClipRect(renderer_, clip);
  if (canvas_) canvas_->SetClip(clip);
}

SdlRenderer::CachedText* SdlRenderer::Text(const std::string& text, int size, SDL_Color colour) {
  // Rendered in its colour, so that drawing it asks the renderer for no colour modulation, which
  // the software renderer's blits pay for at every pixel.
  std::string key = std::to_string(size);
  key += '\n';
  key += static_cast<char>(colour.r);
  key += static_cast<char>(colour.g);
  key += static_cast<char>(colour.b);
  key += text;
  auto it = texts_.find(key);
  if (it != texts_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  SurfacePtr surface(
      TTF_RenderUTF8_Blended(fonts_.Font(size), text.c_str(), {colour.r, colour.g, colour.b, 255}));
  if (surface == nullptr) return nullptr;
  CachedText entry;
  entry.width = surface->w;
  entry.height = surface->h;
  entry.lastUsed = frame_;
  if (canvas_) {
    // The canvas blends the text itself; SDL needs a texture only for an alpha the canvas does
    // not know.
    entry.image.emplace(surface.get());
    entry.surface = std::move(surface);
  } else if (!MakeTexture(entry, surface.get())) {
    return nullptr;
  }
  return &texts_.emplace(std::move(key), std::move(entry)).first->second;
}

bool SdlRenderer::MakeTexture(CachedText& text, SDL_Surface* surface) {
  text.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface));
  if (text.texture == nullptr) return false;
  SDL_SetTextureBlendMode(text.texture.get(), SDL_BLENDMODE_BLEND);
  return true;
}

void SdlRenderer::Evict() {
  // Discs go as texts do; a screen shows a handful.
  if (discs_.size() >= 64) {
    std::erase_if(discs_, [&](const auto& d) { return frame_ - d.second.lastUsed > 180; });
  }
  // Texts not drawn for a few seconds go; a frame of a busy screen keeps its few hundred.
  if (texts_.size() < 256) return;
  std::erase_if(texts_, [&](const auto& t) { return frame_ - t.second.lastUsed > 180; });
}

}  // namespace pipsim
