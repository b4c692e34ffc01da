/*
 * Sets the process-wide default locale first and then loads and installs one Qt translator, whose
 * outcome alone decides the return value.
 */
#include "console/app/Russian.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallRussian(QCoreApplication& app, const QString& folder) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(russian);
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // The translator lives as long as the application that owns it.
  auto* translator = new QTranslator(&app);
  // For ru_RU the load looks for qtbase_ru_RU and falls back to shorter names such as qtbase_ru.
  if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), from) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}
