#pragma once
// The small buttons of the lift control windows: read-only sensor flags, the direct-talk button,
// the voice and cabin status pictures and the two voice level meters. GUI thread.
#include <QPushButton>
#include <atomic>
#include <cstdint>
#include <functional>

#include "common/widgets/FlagOut.h"

namespace vexo::drivlift {

// The sensor flags (CFlagOut, common/widgets); the inputs check and the firmware loader have
// flags of their own kind.
class CFlagOutDWT : public CFlagOut {
 public:
  using CFlagOut::CFlagOut;
};
class CFlagOutFlasmo : public CFlagOut {
 public:
  using CFlagOut::CFlagOut;
};

// Switches the talk direction of a running voice link with each click, when the console has the
// direct-talk option; post tells the open lift window (under its lock).
class CDirectGGS : public QPushButton {
 public:
  CDirectGGS(std::atomic<std::int32_t>& direction, std::function<bool()> directOption,
             std::function<void()> post, QWidget* parent = nullptr);

 private:
  void OnClicked();
  std::atomic<std::int32_t>& m_direction;
  std::function<bool()> m_directOption;
  std::function<void()> m_post;
};

// The short form's voice state: 0 listening, 1 talking, 2 talking with speech heard; 3 hidden.
class CStatusVoice : public QPushButton {
 public:
  explicit CStatusVoice(QWidget* parent = nullptr);
  void SetState(int state);
  int State() const { return m_state; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_state = 3;
};

// The short form's cabin picture; what to draw comes from the owning window.
class CStatusCabin : public QPushButton {
 public:
  struct Source {
    std::function<std::int32_t()> unitType;
    std::function<bool()> voiceOn;
    std::function<int()> pictureIndex;  // 0 to 32
  };
  CStatusCabin(Source source, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Source m_source;
};

// The percentage scale both meters draw in the rectangle.
void DrawLevelScale(QPainter& painter, const QRect& scale, int tickLong, int tickShort);

// The loudspeaker link's level in the lift control window.
class CLevelGGS : public QPushButton {
 public:
  struct Source {
    std::function<int()> level;      // 1 to 100 when valid
    std::function<bool()> valid;     // the lift's level-valid flag
    std::function<int()> second;     // drawn when 100 or less
    std::function<bool()> anyRight;  // right 1, 2, 12 or 13 on the lift
  };
  CLevelGGS(Source source, QWidget* parent = nullptr);
  QRect ScaleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Source m_source;
};

// The quality test's meter, whose criterion the operator drags.
class CLevelGGSLoud : public QPushButton {
 public:
  struct Source {
    std::function<int()> criterion;
    std::function<void(int)> setCriterion;  // the owner refreshes its controls and its verdict
    std::function<bool()> markerVisible;    // result valid and measured
    std::function<int()> marker1, marker2;
  };
  CLevelGGSLoud(Source source, QWidget* parent = nullptr);
  QRect ScaleRect() const;
  bool Dragging() const { return m_dragging; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool OnMarker(const QPoint& point) const;
  Source m_source;
  bool m_hover = false;
  bool m_dragging = false;
};

}  // namespace vexo::drivlift
