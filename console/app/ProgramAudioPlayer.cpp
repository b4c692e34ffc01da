// The lift menus' saved conversations: the player dialog for the last 30 days, on the remote link
// only, where the dispatch server keeps them.
#include <QApplication>

#include "common/link/errors/ErrorXML.h"
#include "console/app/ZarvoProgram.h"
#include "console/lifttools/menu/LiftMenus.h"
#include "console/lifttools/widgets/AudioPlayer.h"
#include "console/model/Lift.h"

void ZarvoProgram::AddAudioPlayer() {
  m_views->Opener().Add(vexo::lifttools::kCmdAudioPlayer, [this](CLift* lift) {
    // A null lift makes the command do nothing.
    if (lift) AudioPlayerCommand(*lift);
  });
}

void ZarvoProgram::AudioPlayerCommand(CLift& lift) {
  if (!m_root.m_remote) return m_ui->ErrorBox(L"Remote connection only");
  // Copied out so that requestList holds the number by value and needs no reference to the lift.
  const std::uint32_t id = static_cast<std::uint32_t>(lift.IdDB);
  const vexo::OleDate now = vexo::OleDate::Now();
  CAudioPlayer::Parts parts;
  parts.lift = id;
  parts.liftName = lift.GetDisplayName();
  // The dialog gets pointers to the program's own map and players, not copies. It is a local that
  // ends before this method returns, so the pointers and the callbacks' captured this stay valid
  // for its whole life.
  parts.answers = &m_root.m_mapAnswers;
  parts.play = &m_playWav;
  parts.save = &m_saveWav;
  parts.put = [this](const CDispMsg& message) { m_root.m_sender.Put(message); };
  parts.requestList = [this, id](const vexo::OleDate& from, const vexo::OleDate& to) {
    m_root.m_sender.RequestVoiceList(from, to, id, 0, nullptr);
  };
  parts.reportError = [this](const std::wstring& text, std::uint32_t code) { PutErr(text, code, true); };
  parts.warn = [this](const QString& text) { m_ui->MessageBox(text.toStdWString()); };
  parts.beep = [] { QApplication::beep(); };
  // An OleDate's value counts days, so 30 less is the same time of day 30 days back; both ends
  // come from one reading of the clock.
  parts.from = vexo::OleDate(now.Value() - 30);
  parts.to = now;
  CAudioPlayer dialog(std::move(parts), m_frame.get());
  RunMenuDialog(dialog);
}
