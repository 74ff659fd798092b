#include "host/text_metrics.h"

#include <algorithm>

namespace pipsim {
namespace {

// Length in bytes of the code point that starts at `s[i]`, never past the end.
size_t CodePointLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 1;
  if (c >= 0xF0) {
    n = 4;
  } else if (c >= 0xE0) {
    n = 3;
  } else if (c >= 0xC0) {
    n = 2;
  }
  return std::min(n, s.size() - i);
}

void BreakLongWord(std::string_view word, int fontSize, float maxWidth, TextMetrics& metrics,
                   std::vector<std::string>& out, std::string& line) {
  for (size_t i = 0; i < word.size();) {
    const size_t n = CodePointLength(word, i);
    std::string candidate = line + std::string(word.substr(i, n));
    if (!line.empty() && metrics.Width(candidate, fontSize) > maxWidth) {
      out.push_back(line);
      line = std::string(word.substr(i, n));
    } else {
      line = std::move(candidate);
    }
    i += n;
  }
}

void WrapParagraph(std::string_view paragraph, int fontSize, float maxWidth, TextMetrics& metrics,
                   std::vector<std::string>& out) {
  std::string line;
  size_t i = 0;
  bool any = false;
  while (i < paragraph.size()) {
    while (i < paragraph.size() && paragraph[i] == ' ') ++i;
    if (i >= paragraph.size()) break;
    size_t end = paragraph.find(' ', i);
    if (end == std::string_view::npos) end = paragraph.size();
    std::string_view word = paragraph.substr(i, end - i);
    i = end;
    any = true;
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (metrics.Width(candidate, fontSize) <= maxWidth) {
      line = std::move(candidate);
      continue;
    }
    if (!line.empty()) {
      out.push_back(line);
      line.clear();
    }
    if (metrics.Width(word, fontSize) <= maxWidth) {
      line = std::string(word);
    } else {
      BreakLongWord(word, fontSize, maxWidth, metrics, out, line);
    }
  }
  if (!line.empty() || !any) out.push_back(line);
}

}  // namespace

size_t CodePointCount(std::string_view utf8) {
  size_t count = 0;
  for (size_t i = 0; i < utf8.size(); i += CodePointLength(utf8, i)) ++count;
  return count;
}

float FixedTextMetrics::Width(std::string_view utf8, int fontSize) {
  return static_cast<float>(CodePointCount(utf8)) * kCharWidth * static_cast<float>(fontSize);
}

float FixedTextMetrics::LineHeight(int fontSize) {
  return kLineHeight * static_cast<float>(fontSize);
}

std::vector<std::string> WrapText(std::string_view text, int fontSize, float maxWidth,
                                  TextMetrics& metrics) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    WrapParagraph(paragraph, fontSize, maxWidth, metrics, lines);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace pipsim
