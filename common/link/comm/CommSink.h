#pragma once
// The sink the tools advise on the Comm server, and their connection to it. The sink: each packet of a unit,
// cut to 63 bytes and tagged with the subnet it came from, goes into the tool's packet queue, and the window
// is told by its message. Runs on the sink's connection thread; the queue locks itself.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/link/comm/Comm.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "platform/messages/MessageSink.h"

class CommPacketSink final : public ICommReceive {
 public:
  CommPacketSink(CLockedQueue<CPackLU>& queue, vexo::IMessageSink& window, std::uint32_t message)
      : m_queue(queue), m_window(window), m_message(message) {}
  vexo::HRESULT Packet(std::uint32_t subnet, std::span<const std::uint8_t> bytes) override {
    CPackLU pack;
    pack.FromBytes(bytes.first(std::min(bytes.size(), CPackLU::kMaxLen)));
    pack.m_subnet = static_cast<std::int32_t>(subnet);
    m_queue.Put(pack);
    m_window.Post(m_message, 0, 0);
    return vexo::S_OK;
  }
  vexo::HRESULT Notice(std::uint32_t) override { return vexo::S_OK; }

 private:
  CLockedQueue<CPackLU>& m_queue;
  vexo::IMessageSink& m_window;
  std::uint32_t m_message;
};

// One connection to the server with its advised sink, as the tools hold it.
class CommConnection {
 public:
  using Factory = std::function<vexo::HRESULT(std::unique_ptr<ICommSend>&)>;
  ~CommConnection() { Release(); }
  // Made by the factory, the sink advised and Connect called with the client's name; throws
  // ErrorXML naming the step that failed, the connection held so far kept for Release.
  void Attach(const Factory& factory, std::shared_ptr<ICommReceive> sink, const std::wstring& client) {
    Check(factory(m_send), L"CoCreate(CLSID_Comm)");
    m_sink = std::move(sink);
    Check(m_send->Advise(m_sink, m_cookie), L"AtlAdvise(m_pICommSend");
    Check(m_send->Connect(client), L"m_pICommSend->Connect");
  }
  void Release() {
    if (m_send && m_cookie != 0) m_send->Unadvise(m_cookie);
    m_cookie = 0;
    m_send.reset();
    m_sink.reset();
  }
  ICommSend* Get() const { return m_send.get(); }

 private:
  static void Check(vexo::HRESULT hr, const wchar_t* step) {
    if (vexo::FAILED(hr)) throw ErrorXML(step, static_cast<std::uint32_t>(hr));
  }
  std::unique_ptr<ICommSend> m_send;
  std::shared_ptr<ICommReceive> m_sink;
  std::uint32_t m_cookie = 0;
};
