/*
 * Registers the posted message's event type and loads Qt's Russian texts.
 */
#include "common/widgets/WindowMessage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QEvent::Type WindowMessageEvent::Kind() {
  // Registered on the first call; a local static is initialised once even when several threads
  // post at the same time.
  static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
  return kind;
}

void InstallQtRussian(QCoreApplication& app) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(russian);
  auto* translator = new QTranslator(&app);
  // Once installed, the translator lives as long as its parent, the application.
  if (!translator->load(russian, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator))
    delete translator;
}
