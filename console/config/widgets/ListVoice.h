#pragma once
// The list of a lift's saved conversations in the player dialog: two columns without a header
// (start 130 pixels, length 50), grid lines, full rows; one row per header of the console's
// header table, newest key first, the row's data its key. A click picks a conversation, a double
// click plays it, the context menu plays it or saves it as a WAVE file; conversations played or
// saved at this console have a light cyan background. GUI thread only.
#include <QTableWidget>
#include <functional>
#include <optional>

#include "console/config/ConversationRows.h"

class QMenu;

class CListVoice : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int kStartWidth = 130;
  static constexpr int kLengthWidth = 50;
  // The background of a conversation played or saved here.
  static QColor PlayedColor() { return QColor(128, 255, 255); }
  // Shows the context menu at a screen point (tests answer it themselves).
  using ShowMenu = std::function<void(QMenu& menu, const QPoint& global)>;
  // Asks where to save, offering the name; none when the operator cancels.
  using AskPath = std::function<std::optional<QString>(const QString& name)>;

  CListVoice(vexo::VoiceAnswers& answers, vexo::IConversationPlayer& owner, QWidget* parent = nullptr);

  void SetShowMenu(ShowMenu show) { m_showMenu = std::move(show); }
  void SetAskPath(AskPath ask) { m_askPath = std::move(ask); }
  // The platform's save dialog: the wave filter, suffix "wav", the overwrite question.
  static std::optional<QString> AskSavePath(QWidget* parent, const QString& name);

  // Shows the header table anew.
  void Fill();
  // The menu's commands.
  void Play() { m_pick.Play(); }
  void SaveToFile();
  void RunCommand(std::uint32_t command);
  void BuildMenu(QMenu& menu) const;

  const vexo::ConversationPick& Current() const { return m_pick; }
  // The key of the row, or none.
  std::optional<std::uint32_t> KeyAt(int row) const;
  // Whether the row's header carries the played mark.
  bool PlayedAt(int row) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class Delegate;

  std::optional<std::uint32_t> FirstSelectedKey() const;

  vexo::VoiceAnswers& m_answers;
  vexo::ConversationPick m_pick;
  ShowMenu m_showMenu;
  AskPath m_askPath;
};
