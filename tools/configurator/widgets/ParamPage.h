#pragma once
// What every parameter page of Setrano's sheet is to the main window: a first showing that reads
// its fields from the image (and each showing asks the unit what it shows live), a leaving that
// checks the fields and writes them back or gives the refusal that keeps the page, the unit's
// answers the sheet hands on, the modified mark that frees "Сохранить", and the requests a page
// sends. Its boxes go through hooks, so that a test answers them. GUI thread.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "tools/common/ToolApp.h"
#include "tools/configurator/OwnFields.h"
#include "tools/configurator/PageFields.h"
#include "tools/configurator/ParamImage.h"
#include "tools/configurator/SheetPages.h"

class QLineEdit;
class QSpinBox;

class CParamPage : public QWidget {
 public:
  // A request's command and data, in the service sub-kind unless another is given.
  using SendFn =
      std::function<void(std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t subkind)>;

  CParamPage(CToolApp& app, CParamImage& image, const QString& caption, QWidget* parent = nullptr);

  // The sheet made the page current: the first time its fields come from the image.
  void SetActive();
  // The sheet leaves it (or saves): none when the fields are in the image now.
  std::optional<PageError> KillActive();
  // An answer of the unit (command and its data), whatever page it concerns.
  virtual void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data);
  bool Created() const { return m_created; }
  bool Modified() const { return m_modified; }
  void ClearModified() { m_modified = false; }
  // The refusal's box over the page (or the `warn` hook).
  void ShowRefusal(const PageError& error);
  // The refusal's text: the string table's message or the platform's own.
  std::wstring Text(const PageError& error);
  std::wstring Text(std::uint32_t id);

  // Where the page's requests go, set by the main window.
  SendFn send;
  std::function<void()> onModified;
  // Where a refusal or warning goes instead of a box; a Yes/No question with its caption (true
  // for Yes). Tests set them.
  std::function<void(const std::wstring& text)> warn;
  std::function<bool(const std::wstring& text, const std::wstring& caption)> ask;

 protected:
  virtual void Create() {}
  virtual void Activate() {}
  virtual std::optional<PageError> Leave() = 0;
  void SetModified();
  void Send(std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t subkind = 3);
  void Warn(const std::wstring& text);
  bool Ask(const std::wstring& text, const std::wstring& caption);
  // A number field: the widget takes any byte's value, the page's own rules check the range.
  QSpinBox* NumberBox(const char* name, int max = 65535);
  // A read-only field of the unit's state; an edit of an image text, masked for a secret.
  static QLineEdit* ShownEdit(QWidget* parent, const QString& name);
  static QLineEdit* TextEdit(QWidget* parent, const char* name, bool secret = false);
  // Calls `changed` when the user changes any of the controls (boxes, combos, edits, sliders,
  // number fields), not when the page fills them (m_filling).
  void WatchChanges(std::initializer_list<QWidget*> controls, const std::function<void()>& changed);
  bool m_filling = false;

  CToolApp& m_app;
  CParamImage& m_image;

 private:
  bool m_created = false;
  bool m_modified = false;
};

// The page of that kind; none for the descriptors, which are not one of these. `own` is the
// interface state the sheet keeps from the first answer on.
CParamPage* MakeParamPage(SetranoPage page, CToolApp& app, CParamImage& image, const OwnState& own,
                          QWidget* parent);

// An edit of at most `most` characters, found by its name.
QLineEdit* NewEdit(QWidget* parent, const char* name, int most);
// An edit for an IPv4 address in dotted form, refusing anything else as it is typed.
QLineEdit* NewIpEdit(QWidget* parent, const char* name);
// Its address in host order; an incomplete text counts as 0.0.0.0.
std::uint32_t IpOf(const QLineEdit* edit);
void SetIp(QLineEdit* edit, std::uint32_t address);
QString Q(const std::wstring& text);
std::wstring W(const QString& text);
