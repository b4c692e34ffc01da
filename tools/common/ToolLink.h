#pragma once
// The tools' builds of the V7 link classes. The receiver takes only frames from the own unit to
// the tool and hands them to the main window through the application's queue; on the cloud kinds
// the far end's closing frame is a link loss instead, and a frame of the cloud status server marks
// the cloud as answering. The sender's stop first sends the two link-close frames on kinds 1 and 3.
// The serial port gives each frame the serial line's endpoints and hands received ones on the same
// way. Frames go to the packet log with their secrets masked; errors to the main log, with a box.
#include <atomic>
#include <span>
#include <string>
#include <string_view>

#include "common/link/v7/PortV7.h"
#include "common/link/v7/ReceivV7.h"
#include "common/link/v7/SendV7.h"

class CToolApp;

class CSendTool final : public CSendV7 {
 public:
  explicit CSendTool(CToolApp& app) : m_app(app) {}
  ~CSendTool() override;

  void LogSent(const CEndpointV7& remote, const vexo::SockAddrV4& to, const CPackV7& frame,
               std::size_t count) override;
  void Notify() override;
  void Log(std::wstring_view text) override;
  void ReportError(std::wstring_view text, std::uint32_t code) override;
  void LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int flag) override;
  CReceivV7& Receiver() override;

  // Kinds 1 and 3: the two link-close frames, sent at once; then the threads stop. Kinds 0 and 2:
  // no frame.
  void StopTool(bool closeFrames);
  // The two link-close frames: to the unit with the own endpoint's short form, to the empty
  // endpoint with the unit's.
  static CPackV7 CloseFrame(const CEndpointV7& from, const CEndpointV7& to, const CEndpointV7& named);

 private:
  CToolApp& m_app;
};

class CReceivTool final : public CReceivV7 {
 public:
  explicit CReceivTool(CToolApp& app) : m_app(app) {}
  ~CReceivTool() override { Stop(); }

  void LogRecv(CSendV7& sender, const vexo::SockAddrV4& from, const CPackV7& frame, std::size_t count) override;
  void Log(std::wstring_view text, int flag) override;
  void ReportError(std::wstring_view text, std::uint32_t code) override;
  void LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int flag) override;
  void OnFrame(const CPackV7& frame, CSendV7& sender) override;
  CSendV7* FindSender(const CEndpointV7& endpoint) override;
  bool OnUnknownFrame(const CEndpointV7& source, const vexo::SockAddrV4& from, const CLinkKey& key) override;
  // A refused datagram (nobody on the peer's port yet) is a log line, not an error: the opening
  // of the link says what is missing once its wait is over.
  bool OnPeerReset(std::wstring_view text, std::uint32_t code) override;
  bool Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key, bool& enciphered) override;
  std::wstring ProgName() override;

 private:
  CToolApp& m_app;
};

// CPortNVRAM in Setrano, CPortLB in Flasmo: one class, the tool tells them apart.
class CPortTool final : public CPortV7 {
 public:
  explicit CPortTool(CToolApp& app) : m_app(app) {}
  ~CPortTool() override { Stop(); }

  // The serial endpoints, then the write: source (0, 1), target (0, 0) in Setrano and
  // (0, device code) in Flasmo.
  bool Send(CPackV7& frame);

 protected:
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogRecv(const CPackV7& frame, int count) override;
  void LogSent(const CPackV7& frame, int count) override;
  void OnFrame(const CPackV7& frame) override;

 private:
  CToolApp& m_app;
};
