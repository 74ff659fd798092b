// The immediate-mode drawing a screen does after each frame: batches of lines, line strips and
// quads with a colour per vertex, in normalised screen coordinates ((0, 0) bottom-left, (1, 1)
// top-right), alpha-blended. It is plain data: tests read it, and the SDL backend turns each batch
// into one geometry call.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/geometry.h"

namespace pipsim {

enum class PrimitiveType {
  kLines,      // vertices taken in pairs
  kLineStrip,  // consecutive vertices joined
  kQuads,      // vertices taken in fours
};

struct DrawVertex {
  float x = 0;
  float y = 0;
  Color color;
  bool operator==(const DrawVertex&) const = default;
};

struct DrawBatch {
  PrimitiveType type = PrimitiveType::kLines;
  std::vector<DrawVertex> vertices;
  float lineWidth = 0;  // pixels; 0 is the backend's thin line
};

enum class TextAlignH { kLeft, kCenter, kRight };

// One line of text in a box of normalised screen coordinates, vertically centred in it and placed
// against the box's left or right edge or its middle. Texts keep their place in the drawing order:
// each is drawn after the batches that came before it.
struct DrawTextItem {
  std::string text;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int fontSize = 0;  // pixels
  Color color{1, 1, 1, 1};
  TextAlignH align = TextAlignH::kLeft;
  // Texts of a higher layer are meant to lie over those of a lower one (a price tag over the
  // scale's numbers); two texts of one layer must not meet.
  int layer = 0;
  size_t batch = 0;      // the number of batches drawn before it
  bool overlay = false;  // drawn above the widgets
};

class DrawList {
 public:
  // Starts a batch; the vertices that follow belong to it until End.
  void Begin(PrimitiveType type);
  // The colour of the vertices added from now on (kept across batches, like a pen).
  void SetColor(Color color) { color_ = color; }
  // Width in pixels of the lines of batches begun from now on (0: a thin line).
  void SetLineWidth(float pixels) { lineWidth_ = pixels; }
  void Vertex(float x, float y);
  void Vertex(double x, double y) { Vertex(static_cast<float>(x), static_cast<float>(y)); }
  // Closes the batch; an empty batch is dropped.
  void End();

  // One quad in one colour, (x0, y0) to (x1, y1), as its own batch.
  void FillRect(float x0, float y0, float x1, float y1, Color color);

  // A line of text, drawn after everything added so far (the open batch is closed).
  void Text(DrawTextItem text);

  // What is added from now on is drawn above the screen's widgets (and below open dropdown
  // lists): pointer readouts that must never hide under a label.
  void BeginOverlay();
  // The first batch drawn above the widgets (batches().size() when there is none).
  size_t overlayStart() const { return overlay_ ? overlayStart_ : batches_.size(); }

  const std::vector<DrawBatch>& batches() const { return batches_; }
  const std::vector<DrawTextItem>& texts() const { return texts_; }
  size_t VertexCount() const;
  void Clear();

 private:
  std::vector<DrawBatch> batches_;
  std::vector<DrawTextItem> texts_;
  bool open_ = false;
  bool overlay_ = false;
  size_t overlayStart_ = 0;
  Color color_{1, 1, 1, 1};
  float lineWidth_ = 0;
};

}  // namespace pipsim
