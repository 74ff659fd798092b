// Fonts at any pixel size and text measurement with SDL2_ttf. Renderer-independent, so the same
// metrics serve the window, the off-screen renderer and layout before the first frame.
#pragma once

#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/text_metrics.h"

namespace pipsim {

// Keeps SDL_ttf initialised while any instance lives.
class TtfLibrary {
 public:
  TtfLibrary();
  ~TtfLibrary();
  TtfLibrary(const TtfLibrary&) = delete;
  TtfLibrary& operator=(const TtfLibrary&) = delete;
};

class FontCache : public TextMetrics {
 public:
  // Throws std::runtime_error when the font cannot be opened.
  explicit FontCache(std::filesystem::path fontFile);
  ~FontCache() override;
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The font at a pixel size (clamped to 1..1024); never null.
  TTF_Font* Font(int size);

  float Width(std::string_view utf8, int fontSize) override;
  float LineHeight(int fontSize) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  TtfLibrary ttf_;
  std::filesystem::path file_;
  std::map<int, TTF_Font*> fonts_;
  std::unordered_map<std::string, float> widths_;  // key: size + '\n' + text
};

}  // namespace pipsim
