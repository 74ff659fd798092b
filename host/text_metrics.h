// How wide text is at a font size, and wrapping text into lines that fit a width. The SDL backend
// measures with the real font; the headless host uses fixed-width metrics so that tests are exact.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pipsim {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // Width in pixels of one line of UTF-8 text.
  virtual float Width(std::string_view utf8, int fontSize) = 0;
  // Distance in pixels from one line to the next.
  virtual float LineHeight(int fontSize) = 0;
};

// Every code point kCharWidth em wide, lines kLineHeight em apart.
class FixedTextMetrics : public TextMetrics {
 public:
  static constexpr float kCharWidth = 0.5f;
  static constexpr float kLineHeight = 1.25f;
  float Width(std::string_view utf8, int fontSize) override;
  float LineHeight(int fontSize) override;
};

// Number of code points in UTF-8 text (a malformed byte counts as one).
size_t CodePointCount(std::string_view utf8);

// Splits text at line breaks, then wraps each line at blanks so that it fits `maxWidth`; a word
// wider than the width is broken between code points. An empty line stays an empty line.
std::vector<std::string> WrapText(std::string_view text, int fontSize, float maxWidth,
                                  TextMetrics& metrics);

}  // namespace pipsim
