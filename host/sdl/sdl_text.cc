#include "host/sdl/sdl_text.h"

#include <algorithm>
#include <stdexcept>

namespace pipsim {
namespace {
int ttfUsers = 0;
}

TtfLibrary::TtfLibrary() {
  if (ttfUsers++ == 0 && TTF_Init() != 0) {
    --ttfUsers;
    throw std::runtime_error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
  }
}

TtfLibrary::~TtfLibrary() {
  if (--ttfUsers == 0) TTF_Quit();
}

FontCache::FontCache(std::filesystem::path fontFile) : file_(std::move(fontFile)) {
  Font(16);  // fails early, with the file's name, when the font is unusable
}

FontCache::~FontCache() {
  for (auto& [size, font] : fonts_) TTF_CloseFont(font);
}

TTF_Font* FontCache::Font(int size) {
  size = std::clamp(size, 1, 1024);
  auto it = fonts_.find(size);
  if (it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(file_.c_str(), size);
  if (font == nullptr) {
    throw std::runtime_error("cannot open the font " + file_.string() + ": " + TTF_GetError());
  }
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  fonts_[size] = font;
  return font;
}

float FontCache::Width(std::string_view utf8, int fontSize) {
  if (utf8.empty()) return 0;
  std::string key = std::to_string(fontSize);
  key += '\n';
  key += utf8;
  auto it = widths_.find(key);
  if (it != widths_.end()) return it->second;
  int w = 0, h = 0;
  const std::string text(utf8);
  if (TTF_SizeUTF8(Font(fontSize), text.c_str(), &w, &h) != 0) w = 0;
  if (widths_.size() > 50000) widths_.clear();
  widths_.emplace(std::move(key), static_cast<float>(w));
  return static_cast<float>(w);
}

float FontCache::LineHeight(int fontSize) {
  return static_cast<float>(TTF_FontLineSkip(Font(fontSize)));
}

}  // namespace pipsim
