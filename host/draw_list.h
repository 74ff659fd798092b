// The immediate-mode drawing a screen does after each frame: batches of lines, line strips and
// quads with a colour per vertex, in normalised screen coordinates ((0, 0) bottom-left, (1, 1)
// top-right), alpha-blended. It is plain data: tests read it, and the SDL backend turns each batch
// into one geometry call.
#pragma once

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

  const std::vector<DrawBatch>& batches() const { return batches_; }
  size_t VertexCount() const;
  void Clear();

 private:
  std::vector<DrawBatch> batches_;
  bool open_ = false;
  Color color_{1, 1, 1, 1};
  float lineWidth_ = 0;
};

}  // namespace pipsim
