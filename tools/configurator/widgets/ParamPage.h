#pragma once
// What Setrano's parameter pages share: the image and the application they work on, a first
// showing that reads their fields from the image, a leaving that checks the fields and writes
// them back (or refuses and keeps the page), the unit's answers the sheet hands on, the modified
// mark that enables "Сохранить", and the live requests a page sends. GUI thread.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "tools/common/ToolApp.h"
#include "tools/configurator/PageFields.h"
#include "tools/configurator/ParamImage.h"
#include "tools/configurator/SheetPages.h"

class QLineEdit;
class QSpinBox;

class CParamPage : public QWidget {
 public:
  using SendFn =
      std::function<void(std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t subkind)>;
  CParamPage(CToolApp& app, CParamImage& image, const QString& caption, QWidget* parent);

  // The sheet made the page current: the first time its fields come from the image.
  void SetActive();
  // The sheet leaves it (or saves): none when the fields are in the image now.
  std::optional<PageRefusal> KillActive();
  // An answer of the unit (command and its data), whatever page it concerns.
  virtual void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data);
  bool Created() const { return m_created; }
  bool Modified() const { return m_modified; }
  void ClearModified() { m_modified = false; }
  // The refusal's box, over the page.
  void ShowRefusal(const PageRefusal& refusal);
  std::wstring Text(std::uint32_t id);

  std::function<void()> onModified;
  SendFn send;
  // Where refusals go instead of a box (tests).
  std::function<void(const std::wstring& text)> onRefusal;

 protected:
  virtual void Create() = 0;
  virtual void Activate() {}
  virtual std::optional<PageRefusal> Leave() = 0;
  void SetModified();
  void Send(std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t subkind = 3);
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

// The page of that kind, or none for the pages this build does not make here.
CParamPage* MakeParamPage(SetranoPage page, CToolApp& app, CParamImage& image, QWidget* parent);
