/*
 * Fills a lift state panel with the background settings, read once at the call, and with callbacks
 * that reach the settings, keep the panel's lift list and send a move command. The callbacks hold
 * the root by pointer and the list by reference, so both must outlive the panel; env itself need
 * not.
 */
#include "console/app/ProgramPanora.h"

#include <array>

#include "common/link/disp/DispMsg.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/v7/PackV7.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/Root.h"
#include "console/model/UserRights.h"
#include "platform/profile/AppProfile.h"

namespace program {

namespace {
constexpr const wchar_t* kSettings = L"Settings";
constexpr std::uint8_t kV7Message = 4, kMoveSubkind = 10;
constexpr int kRightMove = 2, kRightMoveOther = 9;
}  // namespace

void FillPanoraParts(vexo::tooldlg::CPanoraDlg::Parts& parts, const PanoraEnv& env) {
  CListDisp& list = *env.list;
  parts.moveItem = env.extendedPanels;
  parts.backgroundType = list.TypBGDynamics;
  parts.backgroundColour = list.BGDynamics;
  parts.backgroundFile = list.BGDynamicsFile;
  parts.shaftColour = list.BGDynamicsShaft;
  parts.readSetting = [](const std::wstring& entry) {
    return vexo::AppProfile::Zarvo().GetProfileString(kSettings, entry);
  };
  parts.writeSetting = [](const std::wstring& entry, const std::wstring& text) {
    vexo::AppProfile::Zarvo().WriteProfileString(kSettings, entry, text);
  };
  CRoot* root = env.root;
  const auto connection = env.connection;
  const auto log = env.log;
  parts.saveList = [root, &list, connection, log](const std::wstring& lifts) {
    // The connection's entry takes the lifts only on the remote link and when there is such an
    // entry; otherwise the console's own list does. The list is saved in both cases.
    CParPultC* entry = root->m_remote && connection ? connection() : nullptr;
    try {
      if (entry) {
        entry->Panora = lifts;
        entry->Save();
      } else {
        list.Panora = lifts;
      }
      list.Save();
    } catch (const ErrorXML& e) {
      // The list still opens this run's panel; the log tells why it was not kept.
      if (log) log(e.Text(), e.Code());
    }
  };
  // The move goes out on the remote link's sender: a console without it offers no move.
  parts.mayMove = [root](CLift& lift) {
    // Either of the two rights is enough, checked against the lift's own access value.
    return root->m_remote &&
           CUserRights(root->m_serverState).HasAnyRight({kRightMove, kRightMoveOther}, lift.Access);
  };
  parts.move = [root](CLift& lift, std::uint32_t level) {
    CPackV7 frame;
    frame.m_kind = kV7Message;
    frame.m_subkind = kMoveSubkind;
    frame.PackHeader();
    // The last byte is the level: 5 gives 0x82, 1, 5. The cast keeps the low eight bits, so the
    // level has to lie within 0 to 255.
    const std::array<std::uint8_t, 3> data{0x82, 1, static_cast<std::uint8_t>(level)};
    if (!frame.AppendData(data)) return;
    CDispMsg message;
    // Only the first m_len bytes of the frame's buffer are in use and go into the message. If it
    // cannot be made, nothing is queued.
    if (message.MakeV7Data(
            static_cast<std::uint32_t>(lift.IdDB),
            std::span<const std::uint8_t>(frame.m_frame.data(), static_cast<std::size_t>(frame.m_len))))
      root->m_sender.Put(message);
  };
}

}  // namespace program
