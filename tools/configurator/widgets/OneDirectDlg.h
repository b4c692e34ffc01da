#pragma once
// Setrano's dialog "Связь": one direction record of the image, for an insert or a change. OK
// checks the fields (a failure is said, then the user chooses to go on or to leave without
// writing) and writes the record before the dialog closes. GUI thread.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "tools/configurator/Directions.h"

class QCheckBox;
class QLineEdit;

class COneDirect final : public QDialog {
 public:
  using Warn = std::function<void(const std::wstring& text)>;
  using Ask = std::function<bool(const std::wstring& text, const std::wstring& caption)>;
  using Load = std::function<std::wstring(std::uint32_t id)>;

  // The list's rows find an identifier given twice.
  COneDirect(CParamImage& image, int index, std::vector<DirectionRow> rows, Load load, Warn warn, Ask ask,
             QWidget* parent = nullptr);
  // OK's reading of the controls.
  void OnOK();

 private:
  OneDirectInput Input() const;
  void Enable();

  CParamImage& m_image;
  int m_index;
  std::vector<DirectionRow> m_rows;
  Load m_load;
  Warn m_warn;
  Ask m_ask;
  QLineEdit* m_ident;
  QLineEdit* m_dataPort;
  QLineEdit* m_voicePort;
  QLineEdit* m_ip;
  QLineEdit* m_domain;
  QCheckBox* m_alternative;
  QLineEdit* m_returnTime;
  QLineEdit* m_altIp;
};
