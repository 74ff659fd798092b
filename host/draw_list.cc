#include "host/draw_list.h"

namespace pipsim {

void DrawList::Begin(PrimitiveType type) {
  if (open_) End();
  batches_.push_back(DrawBatch{type, {}, lineWidth_});
  open_ = true;
}

void DrawList::Vertex(float x, float y) {
  // A vertex outside Begin/End would belong to no primitive; it starts a line batch so that
  // nothing drawn is silently lost.
  if (!open_) Begin(PrimitiveType::kLines);
  batches_.back().vertices.push_back(DrawVertex{x, y, color_});
}

void DrawList::End() {
  if (!open_) return;
  open_ = false;
  if (batches_.back().vertices.empty()) batches_.pop_back();
}

void DrawList::FillRect(float x0, float y0, float x1, float y1, Color color) {
  Begin(PrimitiveType::kQuads);
  SetColor(color);
  Vertex(x0, y0);
  Vertex(x0, y1);
  Vertex(x1, y1);
  Vertex(x1, y0);
  End();
}

void DrawList::Text(DrawTextItem text) {
  End();
  if (text.text.empty()) return;
  text.batch = batches_.size();
  text.overlay = overlay_;
  texts_.push_back(std::move(text));
}

void DrawList::BeginOverlay() {
  End();
  if (overlay_) return;
  overlay_ = true;
  overlayStart_ = batches_.size();
}

size_t DrawList::VertexCount() const {
  size_t n = 0;
  for (const DrawBatch& b : batches_) n += b.vertices.size();
  return n;
}

void DrawList::Clear() {
  batches_.clear();
  texts_.clear();
  open_ = false;
  overlay_ = false;
  overlayStart_ = 0;
}

}  // namespace pipsim
