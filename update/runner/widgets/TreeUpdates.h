#pragma once
// The updates dialog: the saved updates the service can undo, newest first, each with its files.
// A right click on the newest offers its rollback (and the erase of the oldest); anywhere else
// it only beeps. The dialog closes at once when the list could not be had, and after a request
// the service took. GUI thread.
#include <QDialog>
#include <QTreeWidget>

#include <functional>
#include <vector>

#include "update/runner/SavedUpdates.h"

namespace vexo::novira {

class UpdatesCtrl final : public QTreeWidget {
  Q_OBJECT

 public:
  // The command picked from the popup of the items at the point, or 0.
  using Popup = std::function<std::uint32_t(const std::vector<MenuItem>& items, QPoint global)>;
  using Beep = std::function<void()>;
  // Yes to the question.
  using Question = std::function<bool(QWidget* parent, const QString& text)>;
  UpdatesCtrl(CNoviraApp& app, QDialog& dialog, Popup popup, Beep beep, Question ask);

  bool Fill();
  void Rollback();
  void Erase();
  const std::vector<renovo::CUpdateItem>& Items() const { return m_items; }
  // A right click at the point of the viewport.
  void RightClick(QPoint at);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Undo(bool erase);

  CNoviraApp& m_app;
  QDialog& m_dialog;
  Popup m_popup;
  Beep m_beep;
  Question m_ask;
  std::vector<renovo::CUpdateItem> m_items;
};

class TreeUpdates final : public QDialog {
  Q_OBJECT

 public:
  TreeUpdates(CNoviraApp& app, QWidget* parent, UpdatesCtrl::Popup popup = {}, UpdatesCtrl::Beep beep = {},
              UpdatesCtrl::Question ask = {});
  UpdatesCtrl* Tree() const { return m_tree; }
  // Whether the list could be had; otherwise the dialog is closing.
  bool Filled() const { return m_filled; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  UpdatesCtrl* m_tree = nullptr;
  bool m_filled = false;
};

}  // namespace vexo::novira
