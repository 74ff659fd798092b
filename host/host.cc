#include "host/host.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/log.h"

namespace pipsim {

Host::Host() : canvas_(std::make_unique<Layer>()), metrics_(&fixedMetrics_) {}

Host::~Host() {
  // The screen goes first: it may still refer to its widgets while it is destroyed.
  screen_.reset();
}

void Host::RegisterScreen(std::string name, ScreenFactory factory) {
  factories_[std::move(name)] = std::move(factory);
}

bool Host::HasScreen(std::string_view name) const {
  return factories_.contains(name);
}

void Host::LoadScreen(std::string_view name) {
  if (!HasScreen(name)) {
    throw std::invalid_argument("no screen named \"" + std::string(name) + "\"");
  }
  pending_ = std::string(name);
}

void Host::SetTextMetrics(TextMetrics* metrics) {
  metrics_ = metrics != nullptr ? metrics : &fixedMetrics_;
}

void Host::SetResourceFolders(std::vector<std::filesystem::path> folders) {
  resourceFolders_ = std::move(folders);
}

std::vector<uint8_t> Host::ReadResource(const std::string& name) const {
  std::error_code ec;
  for (const auto& folder : resourceFolders_) {
    const std::filesystem::path candidate = folder / name;
    if (std::filesystem::is_regular_file(candidate, ec)) return ReadWholeFile(candidate);
  }
  throw FileError("resource \"" + name + "\" is missing");
}

float Host::DragSlop() const {
  return std::max(8.f, static_cast<float>(input_.screenHeight) * 0.012f);
}

template <typename F>
void Host::Guard(const char* where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::string message = std::string(where) + " (" + screenName_ + "): " + e.what();
    Log::Write("error in " + message);
    // A handler that fails every frame must not grow this without end.
    if (errors_.size() < 1000) errors_.push_back(std::move(message));
  }
}

void Host::LayoutAll() {
  canvas_->Layout(
      {0, 0, static_cast<float>(input_.screenWidth), static_cast<float>(input_.screenHeight)});
  FitTexts(*canvas_, *metrics_, input_.screenWidth);
  // A list whose dropdown was hidden closes with it.
  canvas_->ForEach([](Widget& w) {
    if (w.kind() == WidgetKind::kDropdown && !w.IsVisible()) static_cast<Dropdown&>(w).CloseList();
  });
}

std::vector<Widget*> Host::VisibleWidgets() {
  std::vector<Widget*> out;
  canvas_->ForEach([&](Widget& w) {
    if (&w != canvas_.get() && w.IsVisible()) out.push_back(&w);
  });
  return out;
}

Dropdown* Host::OpenDropdown() {
  Dropdown* open = nullptr;
  canvas_->ForEach([&](Widget& w) {
    if (w.kind() == WidgetKind::kDropdown && static_cast<Dropdown&>(w).IsOpen() && w.IsVisible()) {
      open = static_cast<Dropdown*>(&w);
    }
  });
  return open;
}

bool Host::IsInteractive(Widget& w) {
  switch (w.kind()) {
    case WidgetKind::kButton:
    case WidgetKind::kDropdown:
    case WidgetKind::kPanel:  // panels take presses so that what lies below them does not
      return true;
    case WidgetKind::kLabel: {
      // Free-standing text that overflows scrolls; the text inside buttons and captions never
      // takes a press from its owner.
      const Widget* p = w.parent();
      const bool freeStanding =
          p != nullptr && (p->kind() == WidgetKind::kLayer || p->kind() == WidgetKind::kPanel);
      return freeStanding && static_cast<Label&>(w).Overflows(*metrics_);
    }
    case WidgetKind::kLayer:
      return false;
  }
  return false;
}

Widget* Host::TopmostInteractiveAt(Vec2 p) {
  std::vector<Widget*> visible = VisibleWidgets();
  for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
    if ((*it)->rect().Contains(p) && IsInteractive(**it)) return *it;
  }
  return nullptr;
}

void Host::DispatchPress(Vec2 p) {
  pressStart_ = lastPointer_ = p;
  dragging_ = false;
  pressOnList_ = false;
  pressTarget_ = nullptr;
  if (Dropdown* open = OpenDropdown()) {
    const DropdownListGeometry g = open->ListGeometry(input_.screenWidth, input_.screenHeight);
    if (g.frame.Contains(p)) {
      pressTarget_ = open;
      pressOnList_ = true;
    } else if (open->rect().Contains(p)) {
      pressTarget_ = open;  // the release closes the list
    } else {
      open->CloseList();  // a press outside only closes the list
    }
    return;
  }
  pressTarget_ = TopmostInteractiveAt(p);
}

void Host::DispatchHeld(Vec2 p) {
  if (pressTarget_->IsInDestroyedSubtree() || !pressTarget_->IsVisible()) {
    pressTarget_ = nullptr;
    return;
  }
  if (!dragging_ && std::hypot(p.x - pressStart_.x, p.y - pressStart_.y) > DragSlop()) {
    dragging_ = true;
  }
  const float dy = p.y - lastPointer_.y;
  if (!dragging_ || dy == 0) return;
  // Content follows the finger: moving up reveals what lies further down.
  if (pressOnList_) {
    static_cast<Dropdown*>(pressTarget_)->ScrollListBy(dy, input_.screenWidth, input_.screenHeight);
  } else if (pressTarget_->kind() == WidgetKind::kLabel) {
    static_cast<Label*>(pressTarget_)->ScrollBy(dy, *metrics_);
  }
}

void Host::DispatchRelease(Vec2 p) {
  Widget* target = pressTarget_;
  pressTarget_ = nullptr;
  if (target == nullptr || target->IsInDestroyedSubtree() || !target->IsVisible()) return;
  if (target->kind() == WidgetKind::kButton) {
    auto* button = static_cast<Button*>(target);
    if (button->interactable && button->rect().Contains(p))
      Guard("button", [&] { button->Click(); });
    return;
  }
  if (target->kind() != WidgetKind::kDropdown) return;
  auto* dd = static_cast<Dropdown*>(target);
  if (pressOnList_) {
    if (dragging_) return;
    const DropdownListGeometry g = dd->ListGeometry(input_.screenWidth, input_.screenHeight);
    const int row = g.RowAt(p, dd->listScroll, static_cast<int>(dd->options().size()));
    if (row < 0) return;
    dd->CloseList();
    Guard("dropdown", [&] { dd->SetValue(row); });
    return;
  }
  if (!dd->rect().Contains(p)) return;
  if (dd->IsOpen()) {
    dd->CloseList();
  } else {
    dd->OpenList();
    dd->ScrollToRow(dd->value(), input_.screenWidth, input_.screenHeight);
  }
}

void Host::DispatchWheel(Vec2 p) {
  const float steps = input_.wheelSteps;
  if (Dropdown* open = OpenDropdown()) {
    const DropdownListGeometry g = open->ListGeometry(input_.screenWidth, input_.screenHeight);
    if (g.frame.Contains(p)) {
      open->ScrollListBy(-steps * g.rowHeight, input_.screenWidth, input_.screenHeight);
      input_.wheelUsed = true;
    }
    return;
  }
  std::vector<Widget*> visible = VisibleWidgets();
  for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
    Widget& w = **it;
    if (!w.rect().Contains(p) || !IsInteractive(w)) continue;
    if (w.kind() == WidgetKind::kLabel) {
      auto& label = static_cast<Label&>(w);
      label.ScrollBy(-steps * 3 * metrics_->LineHeight(label.EffectiveFontSize()), *metrics_);
      input_.wheelUsed = true;
    }
    return;
  }
}

void Host::DispatchInput() {
  // The back key closes an open list before anything else sees it, as a press outside would:
  // the screen below takes the key only once no list is open.
  if (input_.backDown) {
    if (Dropdown* open = OpenDropdown()) {
      open->CloseList();
      if (pressTarget_ == open) pressTarget_ = nullptr;
      input_.backDown = false;
    }
  }
  const Vec2 p = input_.pointer;
  if (input_.pointerDown) DispatchPress(p);
  if (pressTarget_ != nullptr && (input_.pointerHeld || input_.pointerUp)) DispatchHeld(p);
  if (input_.pointerUp) DispatchRelease(p);
  if (input_.wheelSteps != 0) DispatchWheel(p);
  lastPointer_ = p;
}

void Host::BuildPaint() {
  PaintState state;
  if (pressTarget_ != nullptr && input_.pointerHeld) {
    state.pressed = pressTarget_;
    state.pressedInside = pressTarget_->rect().Contains(input_.pointer);
    if (pressOnList_ && !dragging_) {
      auto* dd = static_cast<Dropdown*>(pressTarget_);
      state.pressedRow =
          dd->ListGeometry(input_.screenWidth, input_.screenHeight)
              .RowAt(input_.pointer, dd->listScroll, static_cast<int>(dd->options().size()));
    }
  }
  if (input_.pointerIsMouse && !input_.pointerHeld && OpenDropdown() == nullptr) {
    state.hovered = TopmostInteractiveAt(input_.pointer);
  }
  paint_ = PaintWidgets(*canvas_, input_.screenWidth, input_.screenHeight, *metrics_, state);
}

bool Host::InputActive(const Input& previous) const {
  const Input& now = input_;
  return now.pointerDown || now.pointerHeld || now.pointerUp || !now.touches.empty() ||
         now.backDown || now.backHeld || now.backUp || !now.keys.empty() || now.wheelSteps != 0 ||
         now.wheelClicks != 0 || now.pointer != previous.pointer ||
         now.pointerInside != previous.pointerInside || now.modifiers != previous.modifiers ||
         now.screenWidth != previous.screenWidth || now.screenHeight != previous.screenHeight;
}

namespace {

bool SameSpheres(const std::vector<std::unique_ptr<Sphere>>& now,
                 const std::vector<Sphere>& before) {
  return std::equal(now.begin(), now.end(), before.begin(), before.end(),
                    [](const std::unique_ptr<Sphere>& a, const Sphere& b) { return *a == b; });
}

}  // namespace

void Host::CompareDrawing(int previousWidth, int previousHeight) {
  const bool sameSpheres = SameSpheres(view_.spheres(), previousSpheres_);
  drawingChanged_ = drawingChanged_ || previousWidth != input_.screenWidth ||
                    previousHeight != input_.screenHeight || !sameSpheres ||
                    !(drawList_ == previousDraw_) || paint_ != previousPaint_;
  if (!sameSpheres) {
    previousSpheres_.clear();
    for (const auto& sphere : view_.spheres()) previousSpheres_.push_back(*sphere);
  }
}

bool Host::NeedsFrame() const {
  if (pending_ || screenUndrawn_ || inputActive_ || input_.pointerHeld) return true;
  if (!screen_) return false;
  bool needs = true;  // a screen that cannot say is stepped
  try {
    needs = screen_->NeedsFrames();
  } catch (const std::exception&) {
  }
  return needs;
}

void Host::Step(const Input& input) {
  const Input previous = input_;
  input_ = input;
  input_.wheelUsed = false;
  inputActive_ = InputActive(previous);
  drawingChanged_ = screenUndrawn_ || frames_ == 0;
  ++frames_;
  view_.SetScreenSize(input_.screenWidth, input_.screenHeight);
  if (!screen_ && pending_) ApplyPendingSwitch();
  LayoutAll();
  DispatchInput();
  LayoutAll();
  if (screen_) Guard("frame step", [&] { screen_->Frame(); });
  // The last frame's drawing stays beside the new one until they are compared.
  std::swap(drawList_, previousDraw_);
  drawList_.Clear();
  LayoutAll();
  if (screen_) Guard("drawing", [&] { screen_->AfterFrame(); });
  drawList_.End();
  LayoutAll();
  std::swap(paint_, previousPaint_);
  BuildPaint();
  CompareDrawing(previous.screenWidth, previous.screenHeight);
  screenUndrawn_ = false;
}

void Host::Suspend() {
  if (screen_) Guard("suspend", [&] { screen_->Suspend(); });
}

void Host::EndFrame() {
  if (pending_) ApplyPendingSwitch();
  canvas_->RemoveDestroyedChildren([this](const Widget& w) {
    if (&w == pressTarget_) pressTarget_ = nullptr;
  });
}

void Host::ApplyPendingSwitch() {
  const std::string name = *pending_;
  pending_.reset();
  screen_.reset();
  canvas_ = std::make_unique<Layer>();
  pressTarget_ = nullptr;
  view_.DestroyAll();
  drawList_.Clear();
  paint_.clear();
  screenName_ = name;
  screenUndrawn_ = true;
  view_.SetScreenSize(input_.screenWidth, input_.screenHeight);
  LayoutAll();
  auto it = factories_.find(name);
  Guard("opening", [&] {
    screen_ = it->second(*this);
    screen_->Open();
  });
  LayoutAll();
}

}  // namespace pipsim
