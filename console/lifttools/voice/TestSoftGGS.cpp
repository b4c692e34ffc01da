/*
 * Codes captured or fed blocks into a ring of groups, and decodes them again one per PlayNext into
 * the queue that GetOutput hands to the base class. The coder and decoder keep state between
 * groups, so the ring is strictly first in, first out.
 */
#include "console/lifttools/voice/TestSoftGGS.h"

#include "console/lifttools/voice/MultiGGS.h"

TestSoftGGS::TestSoftGGS(vexo::IAudioBackend& audio, std::function<vexo::WaveDevices()> devices)
    : CopyWav(audio, std::move(devices)) {}

TestSoftGGS::~TestSoftGGS() { CopyWav::Stop(); }

void TestSoftGGS::Start() {
  // Stopped before anything is emptied: OnStop puts a block into the queue, which the loop below
  // then drops with the rest.
  CopyWav::Stop();
  m_recording = true;
  {
    std::lock_guard lock(m_lock);
    m_ring.clear();
  }
  CAudioQueue::Block drop;
  while (m_queue.Size() > 0) m_queue.Get(drop);
  m_coder.Init_G723_1();
  m_decoder.Init_G723_1();
  CopyWav::Start();
}

void TestSoftGGS::OnInput(Block block) {
  if (m_recording) Append(block);
}

void TestSoftGGS::Append(Block block) {
  std::lock_guard lock(m_lock);  // the coder too: the capture thread and the GUI's may both code
  // Coding and appending share one lock, so groups enter the ring in the order the coder made
  // them.
  Group group{};
  CodeBlock(m_coder, block, group);
  m_ring.push_back(group);
}

bool TestSoftGGS::PlayNext() {
  std::lock_guard lock(m_lock);
  if (m_ring.empty()) return false;
  CAudioQueue::Block block;
  DecodeGroup(m_decoder, m_ring.front(), block);
  m_queue.Put(block);
  m_ring.pop_front();
  return true;
}

std::size_t TestSoftGGS::Recorded() const {
  std::lock_guard lock(m_lock);
  return m_ring.size();
}

bool TestSoftGGS::GetOutput(CAudioQueue::Block& block) { return m_queue.Get(block); }

void TestSoftGGS::OnStop() { m_queue.Put({}); }
