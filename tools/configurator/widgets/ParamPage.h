#pragma once
// What every parameter page of Setrano's sheet is to the main window: it is left (its fields
// checked and written into the image, or the page kept), made active, handed the unit's answers
// to the commands it asked, and marks itself modified so that "Сохранить" is free. Its boxes go
// through two hooks, so that a test answers them. GUI thread.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/common/ToolApp.h"
#include "tools/configurator/PageFields.h"

class QLineEdit;

class CParamPage : public QWidget {
 public:
  using SendFn = std::function<void(std::uint8_t command, std::span<const std::uint8_t> data)>;

  CParamPage(CParamImage& image, CToolApp& app, QWidget* parent = nullptr);

  // Leaving the page: false keeps it (a field was refused and said so).
  virtual bool OnKillActive() { return true; }
  virtual void OnSetActive() {}
  // The unit's answer to a command (the data behind the command byte).
  virtual void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data);

  bool Modified() const { return m_modified; }
  void ClearModified() { m_modified = false; }

  // Where the page's requests go, set by the main window.
  SendFn send;
  std::function<void()> onModified;
  // A warning box; a Yes/No question with its caption (true for Yes).
  std::function<void(const std::wstring& text)> warn;
  std::function<bool(const std::wstring& text, const std::wstring& caption)> ask;

 protected:
  void SetModified();
  void Send(std::uint8_t command, std::span<const std::uint8_t> data);
  // The refusal's text: the string table's message or the platform's own.
  std::wstring Text(const PageError& error);
  // Says the refusal and puts the focus on the control.
  void Refuse(const PageError& error, QWidget* control);

  CParamImage& m_image;
  CToolApp& m_app;

 private:
  bool m_modified = false;
};

// An edit of at most `most` characters, found by its name.
QLineEdit* NewEdit(QWidget* parent, const char* name, int most);
// An edit for an IPv4 address in dotted form, refusing anything else as it is typed.
QLineEdit* NewIpEdit(QWidget* parent, const char* name);
// Its address in host order; an incomplete text counts as 0.0.0.0.
std::uint32_t IpOf(const QLineEdit* edit);
void SetIp(QLineEdit* edit, std::uint32_t address);
QString Q(const std::wstring& text);
std::wstring W(const QString& text);
