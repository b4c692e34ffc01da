/*
 * Routes lift units' answers from link threads to the dialogs listening to that lift. Dialogs
 * enter and leave through Add and Remove, while the listener counts and subnets in m_listened are
 * filled by ToolDialogCore. One lock covers both, and it is held for a whole dispatch, so no
 * dialog can leave or clear its window between the test and the post.
 */
#include "console/lifttools/tooldlg/ToolRegistry.h"

#include <algorithm>

#include "console/lifttools/tooldlg/ToolDialogCore.h"
#include "console/lifttools/tooldlg/UnitAnswers.h"

namespace vexo::tooldlg {

ToolRegistry::~ToolRegistry() {
  std::lock_guard lock(m_lock);
  // With the flag cleared, a later Leave returns before it calls Remove on this object.
  for (ToolDialogCore* dialog : m_dialogs) dialog->m_registered = false;
  m_dialogs.clear();
}

void ToolRegistry::Add(ToolDialogCore* dialog) {
  std::lock_guard lock(m_lock);
  if (std::find(m_dialogs.begin(), m_dialogs.end(), dialog) == m_dialogs.end()) m_dialogs.push_back(dialog);
}

void ToolRegistry::Remove(ToolDialogCore* dialog) {
  std::lock_guard lock(m_lock);
  std::erase(m_dialogs, dialog);
}

void ToolRegistry::DispatchPacket(std::uint32_t lift, const CPackLU& packet) {
  std::lock_guard lock(m_lock);
  const auto listened = m_listened.find(lift);
  if (listened == m_listened.end() || !listened->second.subnet) return;
  WalkMessages(packet, [&](const CMesLU& mes) {
    if (!IsToolAnswer(mes)) return;
    CPackLU one;
    one.Append(mes.Raw());
    one.m_subnet = *listened->second.subnet;
    for (ToolDialogCore* dialog : m_dialogs) {
      if (!dialog->m_window || !dialog->Listens(lift)) continue;
      // Queued before the post, so that the dialog finds the answer when the message arrives. One
      // packet with three accepted answers gives three queue entries and three posts.
      dialog->Enqueue(one);
      dialog->m_window->Post(kMsgUnitAnswers, 0, 0);
    }
  });
}

void ToolRegistry::PostAll(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  std::lock_guard lock(m_lock);
  for (ToolDialogCore* dialog : m_dialogs)
    if (dialog->m_window) dialog->m_window->Post(message, wParam, lParam);
}

std::vector<std::uint32_t> ToolRegistry::SubscribedLifts() const {
  std::lock_guard lock(m_lock);
  std::vector<std::uint32_t> lifts;
  for (const auto& [lift, listened] : m_listened)
    if (listened.listeners > 0) lifts.push_back(lift);
  return lifts;
}

std::size_t ToolRegistry::Count() const {
  std::lock_guard lock(m_lock);
  return m_dialogs.size();
}

}  // namespace vexo::tooldlg
