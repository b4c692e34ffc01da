#pragma once
// The drive statistics chart of one lift: a bar chart of a drive's running time or starts over a
// period, summed into slots of 10 minutes to 24 hours, painted in 0.1-mm units with a tool tip on
// every bar and day, hour and minute marks under the axis; slots only one long row reaches are
// hatched. The period moves by its length or by a day, or is set in "Параметры графика"; only
// what it adds is read from the server. GUI thread only.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/config/DialogExchange.h"
#include "console/config/GrafStatData.h"
#include "console/config/ParamGraf.h"
#include "console/config/widgets/DialogBoxesQt.h"
#include "platform/messages/MessageSink.h"

class CLift;
class CRoot;
class QComboBox;
class QProgressBar;
class QToolButton;

// What the chart paints: the period, the kind and division indexes, the rows and the lift's address.
struct GrafStatView {
  bool loaded = false;
  vexo::paramgraf::Values values;
  const std::vector<vexo::grafstat::Row>* rows = nullptr;
  std::wstring address;
};

class CGrafStat final : public QWidget {
 public:
  struct Hot {
    QRect rect;  // 0.1 mm, y upwards
    std::wstring text;
  };

  explicit CGrafStat(const GrafStatView& view, QWidget* parent = nullptr);
  // The bars' tool-tip rectangles of the last paint, in paint order.
  const std::vector<Hot>& HotRects() const { return m_hot; }
  // The first hot rectangle that strictly holds the point (device pixels); null: none.
  const Hot* HotAt(const QPoint& point) const;
  // Its text, at most 1023 characters; empty: none.
  std::wstring TipAt(const QPoint& point) const;
  // The 0.1-mm mapping of the widget: logical units to device pixels, y upwards from the top edge.
  QTransform Mapping() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  const GrafStatView& m_view;
  std::vector<Hot> m_hot;
};

struct GrafStaticticParts {
  CRoot* root = nullptr;  // the server's statistics; unless samples is given
  std::function<std::unique_ptr<vexo::grafstat::ISamples>(vexo::IMessageSink* window)> samples;
  vexo::DialogBoxes* boxes = nullptr;  // null: Qt's
  // "Параметры графика": edits the values, true on "Получить"; null: the dialog, modal.
  std::function<bool(vexo::paramgraf::Values& values)> paramGraf;
};

class CGrafStatictic final : public QDialog, public vexo::IMessageSink {
  Q_OBJECT

 public:
  static constexpr int kChart = 1014, kBack = 1015, kDayBack = 1016, kDayForward = 1017, kForward = 1018,
                       kParams = 1019, kProgress = 1020, kKind = 7002, kDivision = 7003;
  static constexpr int kTimerMs = 100;

  CGrafStatictic(CLift& lift, GrafStaticticParts parts, QWidget* parent = nullptr);
  ~CGrafStatictic() override;

  const GrafStatView& View() const { return m_view; }
  CGrafStat* Chart() const { return m_chart; }
  // vexo::IMessageSink: 0x800A (position, maximum) from the remote link's receiver.
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void OnFirstLoad();
  void Move(int button);
  void Reload();
  void SetProgress(int position, int maximum);
  void UpdateControls();

  CLift& m_lift;
  GrafStaticticParts m_parts;
  vexo::QtDialogBoxes m_ownBoxes;
  vexo::DialogBoxes* m_boxes;
  std::unique_ptr<vexo::grafstat::ISamples> m_samples;
  std::unique_ptr<vexo::grafstat::StatCache> m_cache;
  GrafStatView m_view;
  bool m_initialised = false;
  bool m_reading = false;  // the server is being read: the remote link pumps messages meanwhile
  int m_maximum = -1;
  CGrafStat* m_chart;
  QProgressBar* m_progress;
  QComboBox* m_kind;
  QComboBox* m_division;
};
