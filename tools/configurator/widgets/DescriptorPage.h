#pragma once
// Setrano's page "Описатели": the manufacturer's and the user's descriptor of the unit. The
// manufacturer's text is read-only unless the profile's "Param"/"UserDescriptor" is not 0. An
// edit marks the page changed; leaving it then writes both texts into the image.
#include <QWidget>
#include <functional>

#include "tools/configurator/ParamImage.h"

class QLineEdit;

class CDescriptor final : public QWidget {
 public:
  CDescriptor(CParamImage& image, QWidget* parent = nullptr);
  // Writes the texts when they were edited; true (the page never refuses).
  bool OnKillActive();
  bool Modified() const { return m_changed; }
  // An edit marked the page modified.
  std::function<void()> onModified;
  void ClearModified() { m_changed = false; }

 private:
  CParamImage& m_image;
  QLineEdit* m_maker;
  QLineEdit* m_user;
  bool m_changed = false;
};
